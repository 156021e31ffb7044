// The notch's root view over a quiet model, offscreen: which layer shows and
// takes the pointer, the outline's size and corners in each state, the strip's
// mark, the page kept or rebuilt as the tab changes, and the card made ahead
// of the first request.
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_shape.h"
#include "app/notch/notch_state.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh;
using notch::NotchShape;
using notch::NotchState;
using notch::NotchTab;

namespace {

class Controller : public QObject {
  Q_OBJECT
 public:
  int expands = 0;
  Q_INVOKABLE void expand() { ++expands; }
  Q_INVOKABLE void collapse() {}
  Q_INVOKABLE void openDashboard(int) {}
};

VeshSession session(const std::string& id, VeshSessionStatus status) {
  VeshSession s;
  s.key = "claude-code:" + id;
  s.agent = "Claude";
  s.name = "web";
  s.cwd = "/tmp";
  s.status = status;
  s.session_id = id;
  return s;
}

// Keeps what the warm-up made, while it lives.
class Made : public QObject {
  Q_OBJECT
 public:
  QList<QPointer<QObject>> objects;
 public slots:
  void added(int, QObject* object) { objects << object; }
};

// A card's type and that of the part it loaded (the permission or the running card).
QStringList types(QObject* card) {
  QStringList names{card->metaObject()->className()};
  for (QObject* child : card->children())
    if (auto* part = child->property("item").value<QQuickItem*>()) names << part->metaObject()->className();
  return names;
}

}  // namespace

class ViewTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::unique_ptr<app::Preferences> preferences_;
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  NotchState state_;
  Controller controller_;
  QQuickItem* view_ = nullptr;

  QQuickItem* item(const char* name) const { return view_->findChild<QQuickItem*>(name); }
  // Items the list views made, found through the visual tree.
  static void drawn(QQuickItem* from, const QString& name, QList<QQuickItem*>& out) {
    if (from->objectName() == name) out << from;
    for (QQuickItem* child : from->childItems()) drawn(child, name, out);
  }
  NotchShape* shape() const { return view_->findChild<NotchShape*>("notchShape"); }

  QQuickItem* load(QObject* controller) {
    QQmlComponent component(engine_.get(), QUrl("qrc:/Vesh/Notch/NotchView.qml"));
    QVariantMap initial{{"state", QVariant::fromValue(&state_)}};
    if (controller) initial["controller"] = QVariant::fromValue(controller);
    auto* view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial));
    if (!view) qWarning().noquote() << component.errorString();
    return view;
  }

 private slots:
  void initTestCase() {
    preferences_ = std::make_unique<app::Preferences>(
        std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat));
    model_ = std::make_unique<app::AppModel>(*preferences_, false);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath("qrc:/");
    kit::registerProviders(*engine_);
    app::registerQmlTypes(*model_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(640, 456);
    state_.setNotchSize({190, 24});
    view_ = load(&controller_);
    QVERIFY(view_);
    view_->setParentItem(window_->contentItem());
    view_->setSize({640, 456});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), 60'000));
  }
  void cleanupTestCase() {
    delete view_;
    window_.reset();
  }

  // Closed, open, closed again: the outline's size and corners, which layer is
  // seen, and that only the seen one takes the pointer.
  void layers() {
    QQuickItem* strip = item("notchStrip");
    QQuickItem* card = item("notchCard");
    QVERIFY(strip && card && shape());
    QCOMPARE(shape()->size(), QSizeF(282, 24));
    QCOMPARE(shape()->ear(), 6.0);
    QCOMPARE(shape()->bottomRadius(), 12.0);
    QCOMPARE(shape()->position(), QPointF(179, 0));  // hung from the top centre
    QVERIFY(strip->isEnabled() && strip->opacity() == 1);
    QVERIFY(!card->isEnabled() && !card->isVisible());

    state_.setPanelExpanded(true);
    state_.setExpanded(true);
    QTRY_COMPARE_WITH_TIMEOUT(shape()->size(), QSizeF(640, 456), 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(card->opacity(), 1.0, 60'000);
    QCOMPARE(shape()->ear(), 14.0);
    QCOMPARE(shape()->bottomRadius(), 30.0);
    QCOMPARE(strip->opacity(), 0.0);
    QVERIFY(card->isEnabled() && !strip->isEnabled());

    // A tap where the strip was does not reach it while the card shows.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(320, 12));
    QCOMPARE(controller_.expands, 0);

    state_.setExpanded(false);
    QTRY_COMPARE_WITH_TIMEOUT(shape()->size(), QSizeF(282, 24), 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(strip->opacity(), 1.0, 60'000);
    QVERIFY(!card->isVisible());
    state_.setPanelExpanded(false);

    // The strip's tap asks the controller to open.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(320, 12));
    QCOMPARE(controller_.expands, 1);
  }

  // A new notch size applies at once, without the springs.
  void screenChange() {
    state_.setNotchSize({190, 32});
    QCOMPARE(shape()->size(), QSizeF(282, 32));
    state_.setNotchSize({190, 24});
    QCOMPARE(shape()->size(), QSizeF(282, 24));
  }

  void statusMark() {
    QQuickItem* slot = item("notchMarkSlot");
    QVERIFY(slot);
    auto shown = [&] {
      QStringList names;
      for (const char* name : {"notchAttention", "notchWaveform", "notchMuted"})
        if (item(name)->isVisible()) names << name;
      return names.join(',');
    };
    QCOMPARE(shown(), QString());
    model_->setMuted(true);
    QCOMPARE(shown(), QString("notchMuted"));
    // A failed session with nothing waiting still asks for attention.
    model_->sessionsReported({session("f", VeshSessionStatus::Failed)});
    QCOMPARE(shown(), QString("notchAttention"));
    model_->sessionsReported({});
    model_->setMuted(false);
    QCOMPARE(shown(), QString());
    // The mark's slot ends 18 points from the strip's right edge.
    QCOMPARE(slot->mapToItem(item("notchStrip"), QPointF(slot->width(), 0)).x(), 282.0 - 18);
  }

  // The page stays while its tab does, across closing and reopening, and is
  // built afresh when the tab changes.
  void pages() {
    auto page = [&] { return item("notchPageLoader")->property("item").value<QQuickItem*>(); };
    QQuickItem* sessions = page();
    QVERIFY(sessions);
    QCOMPARE(sessions->objectName(), QString("NotchSessions"));
    state_.setExpanded(true);
    state_.setExpanded(false);
    QCOMPARE(page(), sessions);
    state_.setTab(NotchTab::Routes);
    QVERIFY(page() != sessions);
    QQuickItem* routes = page();
    QCOMPARE(routes->property("openAgent").toString(), QString("Claude"));
    routes->setProperty("openAgent", "Codex");
    state_.setTab(NotchTab::Usage);
    state_.setTab(NotchTab::Routes);
    QCOMPARE(page()->property("openAgent").toString(), QString("Claude"));
    state_.setTab(NotchTab::Sessions);
  }

  // Hundreds of sessions: the sessions page makes cards only for what is in
  // sight, and the request the keys answer, last in the list, is brought
  // into view when the card opens.
  void aLongListMakesOnlyTheCardsInSight() {
    preferences_->setApproveFromNotch(true);
    preferences_->setNotifyOnPermission(false);
    preferences_->setNotifyOnFinish(false);
    std::vector<VeshSession> list;
    for (int i = 0; i < 400; ++i) list.push_back(session("busy-" + std::to_string(i), VeshSessionStatus::Working));
    VeshSession asking = session("asking", VeshSessionStatus::NeedsYou);
    asking.pending = VeshPendingApproval{7, "Bash", "pnpm test", "run a command", 1, {}};
    list.push_back(asking);
    model_->sessionsReported(list);
    state_.setTab(NotchTab::Sessions);
    state_.setExpanded(true);

    QList<QQuickItem*> pages;
    drawn(view_, "notchPage", pages);
    QCOMPARE(pages.size(), 1);
    QQuickItem* page = pages.first();
    auto hinted = [&]() -> QQuickItem* {
      QList<QQuickItem*> cards;
      drawn(view_, "sessionCard", cards);
      for (QQuickItem* c : cards)
        if (c->property("showsShortcuts").toBool()) return c;
      return nullptr;
    };
    auto inView = [&] {
      QQuickItem* c = hinted();
      if (!c || c->height() <= 0) return false;
      const qreal top = c->mapToItem(page->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      const qreal offset = page->property("contentY").toReal();
      return top >= offset && top + c->height() <= offset + page->height() - 66;
    };
    QTRY_VERIFY_WITH_TIMEOUT(inView(), 60'000);
    QCOMPARE(hinted()->property("key").toString(), QString("claude-code:asking"));
    QList<QQuickItem*> cards;
    drawn(view_, "sessionCard", cards);
    QVERIFY2(cards.size() < 30, qPrintable(QString::number(cards.size())));

    state_.setExpanded(false);
    model_->sessionsReported({});
  }

  // Once the window has been drawn, one permission card is made unseen from
  // a list row, as the sessions list makes a request's card, and let go; a
  // card property the rows do not give fails here, as it does for the list.
  void aCardIsMadeAheadOfTheFirstRequest() {
    QTest::failOnWarning(QRegularExpression("."));
    QObject* warm = view_->findChild<QObject*>("warmCard");
    QVERIFY(warm);
    Made made;
    QVERIFY(connect(warm, SIGNAL(objectAdded(int, QObject*)), &made, SLOT(added(int, QObject*))));
    view_->setProperty("drawn", true);
    QTRY_COMPARE_WITH_TIMEOUT(made.objects.size(), 1, 60'000);
    QPointer<QObject> card = made.objects.first();
    QVERIFY(card);
    QVERIFY(!qobject_cast<QQuickItem*>(card.data())->window());  // unseen
    const QStringList warmTypes = types(card);

    preferences_->setNotifyOnPermission(false);
    VeshSession asking = session("asking", VeshSessionStatus::NeedsYou);
    asking.pending = VeshPendingApproval{7, "Bash", "pnpm test", "run a command", 1, {}};
    model_->sessionsReported({asking});
    state_.setTab(NotchTab::Sessions);
    state_.setExpanded(true);
    QList<QQuickItem*> cards;
    QTRY_VERIFY_WITH_TIMEOUT((cards.clear(), drawn(view_, "sessionCard", cards), cards.size() == 1 && types(cards[0]).size() == 2), 60'000);
    QCOMPARE(warmTypes, types(cards[0]));

    QTRY_VERIFY_WITH_TIMEOUT(card.isNull(), 60'000);
    QCOMPARE(warm->property("count").toInt(), 0);
    QCOMPARE(made.objects.size(), 1);
    state_.setExpanded(false);
    model_->sessionsReported({});
  }

  // No controller: the strip's tap does nothing, and nothing fails.
  void withoutController() {
    QQuickItem* bare = load(nullptr);
    QVERIFY(bare);
    QQuickWindow window;
    window.resize(640, 456);
    bare->setParentItem(window.contentItem());
    bare->setSize({640, 456});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(320, 12));
    QCOMPARE(controller_.expands, 1);
    delete bare;
  }
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"

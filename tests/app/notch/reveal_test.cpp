// The notch card opening for a request in the application's own controller
// and view, with real hooks: the sessions page keeps its offset while the
// card is closed, so the request the approval keys answer could sit out of
// sight; each opening for a request brings that card into view.
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_controller.h"
#include "app/notch/notch_state.h"
#include "app/notch/notch_window.h"
#include "app/notch/page_scroll.h"
#include "tests/app/hook_request.h"
#include "tests/app/notch_items.h"
#include "tests/app/process_end.h"

#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh;

namespace {

constexpr int kWait = 60'000;

// One hook event that needs no answer, run to its end.
bool hookEvent(const QString& name, const QString& session, const QString& cwd, const QString& more) {
  QProcess hook;
  hook.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
  hook.write(QStringLiteral(R"({"hook_event_name":"%1","session_id":"%2","cwd":"%3"%4})")
                 .arg(name, session, cwd, more)
                 .toUtf8());
  hook.closeWriteChannel();
  return processEnded(hook, kWait) && hook.exitCode() == 0;
}

using notch_items::cards;
using notch_items::find;

}  // namespace

class RevealTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<app::Preferences> preferences_;
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<notch::NotchController> controller_;

  QQuickItem* page() const { return find(controller_->window()->contentItem(), QStringLiteral("notchPage")); }
  // The card with the key hints.
  QQuickItem* hinted() const {
    QList<QQuickItem*> all;
    cards(controller_->window()->contentItem(), all);
    for (QQuickItem* c : all)
      if (c->property("showsShortcuts").toBool()) return c;
    return nullptr;
  }
  // Whether the item lies whole in the part of the page above the fade and
  // the tab bar.
  bool inView(QQuickItem* item) const {
    QQuickItem* p = page();
    if (!p || !item || !item->isVisible() || item->height() <= 0) return false;
    QQuickItem* content = p->property("contentItem").value<QQuickItem*>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal offset = p->property("contentY").toReal();
    return top >= offset && top + item->height() <= offset + p->height() - 66;
  }
  bool hintedInView() const { return inView(hinted()); }
  void scrollToEnd() {
    QQuickItem* p = page();
    QVERIFY(p);
    const qreal end = p->property("contentHeight").toReal() - p->height();
    QVERIFY2(end > 300, "the page must be taller than its view");
    p->setProperty("contentY", end);
    QVERIFY(!hintedInView());
  }
  // The real pointer resting on the notch, as a user's does while reading
  // the card: it holds off the auto-close that a request's opening arms,
  // which a loaded machine can otherwise reach in the middle of a test.
  void pointerOnTheStrip() {
    QQuickItem* strip = find(controller_->window()->contentItem(), QStringLiteral("notchStrip"));
    QVERIFY(strip && strip->isVisible());
    const QPoint at = strip->mapToGlobal(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(pointerInside_, kWait);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter) pointerInside_ = true;
    if (event->type() == QEvent::Leave) pointerInside_ = false;
    return QObject::eventFilter(watched, event);
  }
  bool pointerInside_ = false;
  // What a card that did not open for the hook's request saw; nothing while
  // it is open, so the hook's output is left for the test.
  QByteArray notOpened(support::Hook& hook) const {
    if (controller_->state()->expanded()) return {};
    return QStringLiteral("card not open: panel %1, pointer %2, attention tick %3, requests waiting %4, hook ")
               .arg(controller_->state()->panelExpanded() ? "open" : "closed", pointerInside_ ? "inside" : "outside")
               .arg(model_->attentionTick())
               .arg(model_->pendingApprovals().size())
               .toUtf8() +
           (hook.finished() ? hook.ending() : QByteArray("waiting"));
  }

  void close() {
    controller_->collapse();
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->state()->expanded(), kWait);
  }
  void click(QQuickItem* item) {
    QVERIFY(item && item->isVisible());
    QVERIFY(QQuickTest::qWaitForPolish(controller_->window(), kWait));  // where the item is now
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(controller_->window(), Qt::LeftButton, {}, at);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    preferences_ = std::make_unique<app::Preferences>(
        std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat));
    preferences_->setMuted(true);
    preferences_->setNotifyOnPermission(false);
    preferences_->setNotifyOnFinish(false);
    preferences_->setApproveFromNotch(true);
    preferences_->setNotchEnabled(true);
    preferences_->setNotchOpenOnApproval(true);
    preferences_->setNotchExpandOnHover(false);
    model_ = std::make_unique<app::AppModel>(*preferences_, true);
    QVERIFY2(model_->engineError().isEmpty(), qPrintable(model_->engineError()));
    app::registerQmlTypes(*model_);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    kit::registerProviders(*engine_);
    controller_ = std::make_unique<notch::NotchController>(*model_, *engine_);
    controller_->start();
    QTRY_VERIFY_WITH_TIMEOUT(controller_->window() && controller_->window()->isExposed(), kWait);
    controller_->window()->installEventFilter(this);
    pointerOnTheStrip();
  }

  void cleanupTestCase() {
    controller_.reset();
    engine_.reset();
    model_.reset();
  }

  // Working sessions fill the page; scrolled to its end and closed, the card
  // opens for a new request with that request in view, and again when the
  // user opens it while the request still waits.
  void theRequestIsInViewWheneverTheCardOpensForIt() {
    for (int i = 0; i < 8; ++i)
      QVERIFY(hookEvent(QStringLiteral("UserPromptSubmit"), QStringLiteral("busy-%1").arg(i), dir_.path(),
                        QStringLiteral(R"(,"prompt":"task %1")").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(model_->sessions().size(), qsizetype(8), kWait);

    controller_->expand();
    QTRY_VERIFY_WITH_TIMEOUT(controller_->state()->expanded(), kWait);
    QVERIFY(QQuickTest::qWaitForPolish(controller_->window(), kWait));  // the cards are laid out
    scrollToEnd();
    close();

    support::Hook hook(QStringLiteral("asking"), dir_.path(), QStringLiteral("Bash"), QStringLiteral("pnpm test"));
    QTRY_VERIFY2_WITH_TIMEOUT(controller_->state()->expanded(), notOpened(hook).constData(), kWait);  // opened for the request
    QTRY_VERIFY_WITH_TIMEOUT(hintedInView(), kWait);

    scrollToEnd();
    close();
    controller_->expand();
    QTRY_VERIFY2_WITH_TIMEOUT(controller_->state()->expanded(), notOpened(hook).constData(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(hintedInView(), kWait);

    QVERIFY(model_->pendingApprovals().size() == 1);
    app::Session waiting = model_->pendingApprovals().first();
    model_->decide(waiting, app::AppModel::ApprovalChoice::Deny);
    QVERIFY(hook.output().startsWith(support::kDenyPrefix));
  }

  // A request whose subject is cut at 1 MB, below the working sessions:
  // opened with "Show all", the subject scrolls in a box of its own and the
  // card's answers stay in the part of the page in sight.
  void anOpenedHugeSubjectKeepsTheAnswersInView() {
    const QString command = QStringLiteral("echo ") + QString(1024 * 1024, QLatin1Char('y'));
    support::Hook hook(QStringLiteral("huge"), dir_.path(), QStringLiteral("Bash"), command);
    QTRY_VERIFY2_WITH_TIMEOUT(controller_->state()->expanded(), notOpened(hook).constData(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(hintedInView(), kWait);
    QQuickItem* card = hinted();
    QTRY_VERIFY_WITH_TIMEOUT(find(card, "expandButton") && find(card, "expandButton")->isVisible(), kWait);
    QCOMPARE(find(card, "expandButton")->property("text").toString(), QStringLiteral("Show all"));
    click(find(card, "expandButton"));
    QTRY_VERIFY_WITH_TIMEOUT(find(card, "wholeRest"), kWait);
    QCOMPARE(find(card, "wholeRest")->property("text").toString(), QStringLiteral("the rest, 960.0 KB, not shown"));
    QQuickItem* box = find(card, "wholeDetail")->property("item").value<QQuickItem*>();
    QVERIFY(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->height() > 40 && box->property("contentHeight").toReal() > 10 * box->height(), kWait);
    for (const char* answer : {"denyButton", "allowButton"})
      QTRY_VERIFY2_WITH_TIMEOUT(inView(find(card, answer)), answer, kWait);

    click(find(card, "denyButton"));
    QVERIFY(hook.output().startsWith(support::kDenyPrefix));
  }

  // The offset moves as little as it takes, and never past either end.
  void revealOffsets() {
    const struct {
      const char* name;
      qreal offset, view, top, height, content, expected;
    } cases[] = {
        {"in view already: no move", 100, 300, 150, 100, 2000, 100},
        {"below: its bottom at the view's", 0, 300, 900, 200, 2000, 800},
        {"above: its top at the view's", 900, 300, 100, 200, 2000, 100},
        {"taller than the view: its top", 0, 300, 600, 500, 2000, 600},
        {"at the end: stops there", 0, 300, 1900, 150, 2000, 1700},
        {"content shorter than the view: stays at 0", 40, 300, 10, 50, 200, 0},
    };
    for (const auto& c : cases)
      QVERIFY2(qFuzzyCompare(1 + notch::revealOffset(c.offset, c.view, c.top, c.height, c.content), 1 + c.expected),
               c.name);
  }
};

QTEST_MAIN(RevealTest)
#include "reveal_test.moc"

// The sessions tab as the user meets it: the page in a window on a real
// application model, a real hook asking for permission, answers clicked
// with the mouse, and the agent's texts shown exactly as typed.
#include "app/kit/kit.h"
#include "app/model/qml_types.h"
#include "support.h"
#include "tests/app/notch_items.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh::app;

namespace {

// A folder and a command that would render differently as markup.
const QString kFolder = QStringLiteral("a<b>web<i>&amp;app");
const QString kCommand = QStringLiteral("echo '<b>bold</b> &amp; <i>x</i>' > out.html");

using notch_items::cards;
using notch_items::find;

void texts(QQuickItem* from, QList<QQuickItem*>& out) {
  if (from->inherits("QQuickText")) out << from;
  for (QQuickItem* child : from->childItems()) texts(child, out);
}

class ViewTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QString project_;
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;

  QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const {
    return find(from ? from : window_->contentItem(), name);
  }
  // The card of the hook's session, once it is shown.
  QQuickItem* card(const QString& session) const {
    QList<QQuickItem*> all;
    cards(window_->contentItem(), all);
    for (QQuickItem* c : all)
      if (c->property("key").toString() == QStringLiteral("claude-code:") + session) return c;
    return nullptr;
  }
  // An answer button on that card, once it is shown.
  QQuickItem* button(const QString& session, const char* name) const {
    QQuickItem* c = card(session);
    QQuickItem* b = c ? item(QString::fromLatin1(name), c) : nullptr;
    return b && b->isVisible() ? b : nullptr;
  }

  void click(QQuickItem* target) {
    QVERIFY(target && target->isVisible());
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, at);
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    project_ = home_.filePath(kFolder);
    QVERIFY(QDir().mkpath(project_));
    preferences_ = std::make_unique<Preferences>();
    support::quietSettings(*preferences_);
    model_ = std::make_unique<AppModel>(*preferences_, true);
    QVERIFY2(model_->engineError().isEmpty(), qPrintable(model_->engineError()));

    registerQmlTypes(*model_);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(*engine_);
    QQmlComponent component(engine_.get());
    component.setData(R"(
      import QtQuick
      import Vesh.Kit
      import Vesh.Notch
      Window {
        width: 640; height: 720; visible: true; color: Theme.notchBackground
        NotchSessions { x: 34; y: 16; width: 572 }
      })",
                      QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("notch-sessions-view.qml"))));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    QVERIFY2(window_, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), 60'000));
  }

  void cleanupTestCase() {
    window_.reset();
    engine_.reset();
    model_.reset();
  }

  void emptyStateFirst() {
    QQuickItem* empty = item(QStringLiteral("sessionsEmpty"));
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(item(QStringLiteral("emptyText"))->property("text").toString(),
             QStringLiteral("No agents running. Start Claude Code or Codex."));
  }

  // The request's card, with the agent's texts literal; "Deny" clicked with
  // the mouse reaches the hook, and the answered session turns back into a
  // running card whose dots walk.
  void denyClickedAnswersTheHook() {
    support::Hook hook(QStringLiteral("view-1"), project_, QStringLiteral("Bash"), kCommand);
    QTRY_VERIFY_WITH_TIMEOUT(button("view-1", "denyButton"), 60'000);
    QQuickItem* const shown = card("view-1");
    QVERIFY(!item(QStringLiteral("sessionsEmpty"))->isVisible());
    QCOMPARE(item(QStringLiteral("detail"), shown)->property("text").toString(), kCommand);
    QCOMPARE(item(QStringLiteral("bannerTitle"), shown)->property("text").toString(),
             QStringLiteral("PERMISSION PENDING · BASH"));
    QCOMPARE(item(QStringLiteral("cardTitle"), shown)->property("text").toString(), kFolder);
    // Key caps on the only request, inside their buttons.
    for (const char* name : {"denyButton", "alwaysAllowButton", "allowButton"}) {
      QQuickItem* b = item(QString::fromLatin1(name), shown);
      QQuickItem* caps = item(QStringLiteral("keyCaps"), b);
      QVERIFY2(caps && caps->isVisible(), name);
      const QRectF inButton = caps->mapRectToItem(b, QRectF(0, 0, caps->width(), caps->height()));
      QVERIFY2(QRectF(0, 0, b->width(), b->height()).contains(inButton), name);
    }
    QList<QQuickItem*> all;
    texts(shown, all);
    QVERIFY(all.size() > 5);
    for (QQuickItem* t : all)
      QVERIFY2(t->property("textFormat").toInt() == Qt::PlainText, qPrintable(t->property("text").toString()));

    // The tip of "Always allow" names the command, literally too.
    QQuickItem* always = item(QStringLiteral("alwaysAllowButton"), shown);
    QTest::mouseMove(window_.get(), always->mapToScene(QPointF(always->width() / 2, always->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("toolTipText")) && item(QStringLiteral("toolTipText"))->isVisible(),
                             60'000);
    QQuickItem* tip = item(QStringLiteral("toolTipText"));
    QCOMPARE(tip->property("text").toString(), "Allow Bash " + kCommand + " from now on");
    QCOMPARE(tip->property("textFormat").toInt(), int(Qt::PlainText));

    click(item(QStringLiteral("denyButton"), shown));
    const QByteArray answer = hook.output();
    QVERIFY2(answer.startsWith(support::kDenyPrefix), answer.constData());
    QVERIFY(preferences_->allowRules().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("runningCard"), shown) != nullptr, 60'000);
    QCOMPARE(card("view-1"), shown);  // the same row's view, now a running card
    QQuickItem* dots = item(QStringLiteral("runningDots"), shown);
    QVERIFY(dots && dots->isVisible());
    QObject* timer = dots->findChild<QObject*>(QStringLiteral("dotsTimer"));
    QVERIFY(timer);
    QCOMPARE(timer->property("interval").toInt(), 300);
    auto lit = [&] {
      QList<int> on;
      for (int i = 0; i < 3; ++i)
        if (item(QStringLiteral("dot%1").arg(i), dots)->opacity() == 1.0) on << i;
      return on;
    };
    timer->setProperty("running", false);  // stepped by hand from here
    dots->setProperty("phase", 0);
    for (const int expected : {0, 1, 2, 0, 1}) {
      QCOMPARE(lit(), QList<int>{expected});
      QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
    }
  }

  // With no rule that fits, "Always allow" says so, allows once and saves
  // nothing.
  void alwaysAllowWithoutARuleAllowsOnce() {
    support::Hook hook(QStringLiteral("view-2"), project_, QStringLiteral("Bash"), QStringLiteral("ls *"));
    QTRY_VERIFY_WITH_TIMEOUT(button("view-2", "alwaysAllowButton"), 60'000);
    QQuickItem* always = button("view-2", "alwaysAllowButton");
    QCOMPARE(always->property("tip").toString(), QString());  // made when the pointer rests on it
    QTest::mouseMove(window_.get(), always->mapToScene(QPointF(always->width() / 2, always->height() / 2)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(always->property("tip").toString(),
             QStringLiteral("Allows this request once: no rule fits just it, so nothing is saved"), 60'000);
    click(always);
    QCOMPARE(hook.output(), support::kAllowLine);
    QVERIFY(preferences_->allowRules().isEmpty());
  }

  // With a rule, "Always allow" saves it and allows; a repeated request is
  // then allowed with no card at all.
  void alwaysAllowSavesTheRule() {
    {
      support::Hook hook(QStringLiteral("view-3"), project_, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
      QTRY_VERIFY_WITH_TIMEOUT(button("view-3", "alwaysAllowButton"), 60'000);
      click(button("view-3", "alwaysAllowButton"));
      QCOMPARE(hook.output(), support::kAllowLine);
    }
    QCOMPARE(preferences_->allowRules(), (QList<AllowRuleItem>{{"Bash", "pnpm test"}}));
    support::Hook again(QStringLiteral("view-4"), project_, QStringLiteral("Bash"), QStringLiteral("pnpm test"));
    QCOMPARE(again.output(), support::kAllowLine);
  }
  // A folder and a command that turn themselves around with a right-to-left
  // override: the card draws the override as a marker, in the title, the
  // detail and the tip of "Always allow", and nothing reorders.
  void hiddenCharactersAreDrawnAsMarkers() {
    const QString folder = home_.filePath(QStringLiteral("\u202Egnp.tset"));
    QVERIFY(QDir().mkpath(folder));
    support::Hook hook(QStringLiteral("view-5"), folder, QStringLiteral("Bash"),
                       QStringLiteral("echo safe # \u202E~ fr- mr"));
    QTRY_VERIFY_WITH_TIMEOUT(button("view-5", "denyButton"), 60'000);
    QQuickItem* const shown = card("view-5");
    QCOMPARE(item(QStringLiteral("cardTitle"), shown)->property("text").toString(), QStringLiteral("⟨U+202E⟩gnp.tset"));
    QCOMPARE(item(QStringLiteral("detail"), shown)->property("text").toString(),
             QStringLiteral("echo safe # ⟨U+202E⟩~ fr- mr"));
    QQuickItem* always = item(QStringLiteral("alwaysAllowButton"), shown);
    QTest::mouseMove(window_.get(), always->mapToScene(QPointF(always->width() / 2, always->height() / 2)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(always->property("tip").toString(),
                              QStringLiteral("Allow Bash echo safe # ⟨U+202E⟩~ fr- mr from now on"), 60'000);
    click(item(QStringLiteral("denyButton"), shown));
    QVERIFY(hook.output().startsWith(support::kDenyPrefix));
  }

  // A command whose harmful part sits below the three lines a card shows:
  // the card says how much more there is, and "Show all" opens the whole of
  // it in a scrolling box before the answer; the tip shows no more than the
  // collapsed card.
  void aCutSubjectSaysSoAndOpens() {
    const QString command = QStringLiteral("echo harmless\n\n\n\nrm -rf ~/important");
    support::Hook hook(QStringLiteral("view-6"), project_, QStringLiteral("Bash"), command);
    QTRY_VERIFY_WITH_TIMEOUT(button("view-6", "allowButton"), 60'000);
    QQuickItem* const shown = card("view-6");
    QQuickItem* detail = item(QStringLiteral("detail"), shown);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("cutRow"), shown)->isVisible(), 60'000);
    QCOMPARE(item(QStringLiteral("cutNote"), shown)->property("text").toString(), QStringLiteral("+2 more lines"));
    QVERIFY(detail->property("truncated").toBool());
    const qreal collapsed = item(QStringLiteral("detailBox"), shown)->height();

    QQuickItem* always = item(QStringLiteral("alwaysAllowButton"), shown);
    QTest::mouseMove(window_.get(), always->mapToScene(QPointF(always->width() / 2, always->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!always->property("tip").toString().isEmpty(), 60'000);
    QVERIFY2(!always->property("tip").toString().contains(QStringLiteral("rm -rf")),
             qPrintable(always->property("tip").toString()));

    QVERIFY(QQuickTest::qWaitForPolish(window_.get(), 60'000));  // the card has laid its new row out
    click(item(QStringLiteral("expandButton"), shown));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("wholeText"), shown), 60'000);
    QQuickItem* whole = item(QStringLiteral("wholeText"), shown);
    QCOMPARE(whole->property("text").toString(), command);
    QVERIFY(whole->isVisible() && !detail->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("detailBox"), shown)->height() > collapsed + 20, 60'000);
    QCOMPARE(item(QStringLiteral("expandButton"), shown)->property("text").toString(), QStringLiteral("Show less"));
    // Opened, nothing is hidden: no note claims more, and "Show less" closes it again.
    QVERIFY(item(QStringLiteral("cutRow"), shown)->isVisible());
    QCOMPARE(item(QStringLiteral("cutNote"), shown)->property("text").toString(), QString());
    click(item(QStringLiteral("expandButton"), shown));
    QTRY_VERIFY_WITH_TIMEOUT(detail->isVisible(), 60'000);
    QCOMPARE(item(QStringLiteral("cutNote"), shown)->property("text").toString(), QStringLiteral("+2 more lines"));
    QCOMPARE(item(QStringLiteral("expandButton"), shown)->property("text").toString(), QStringLiteral("Show all"));

    // A short command has nothing to open.
    support::Hook other(QStringLiteral("view-7"), project_, QStringLiteral("Bash"), QStringLiteral("ls -la"));
    QTRY_VERIFY_WITH_TIMEOUT(card("view-7") && item(QStringLiteral("detail"), card("view-7")), 60'000);
    QVERIFY(!item(QStringLiteral("cutRow"), card("view-7"))->isVisible());

    click(item(QStringLiteral("denyButton"), shown));
    QVERIFY(hook.output().startsWith(support::kDenyPrefix));
    QTRY_VERIFY_WITH_TIMEOUT(button("view-7", "denyButton"), 60'000);
    click(button("view-7", "denyButton"));
    QVERIFY(other.output().startsWith(support::kDenyPrefix));
  }

  // An 8 MB command through the real hook: the card holds the first 64 KiB
  // (opened on asking) and says how much is not shown, and it is answered like any other.
  void aHugeRequestIsShownBounded() {
    const QString command = QStringLiteral("echo ") + QString(8 * 1024 * 1024, QLatin1Char('y'));
    support::Hook hook(QStringLiteral("view-8"), project_, QStringLiteral("Bash"), command);
    // Alone, under the sanitizers, the card shows in seconds; on a loaded
    // machine the same work waits its turn for minutes.
    QTRY_VERIFY_WITH_TIMEOUT(button("view-8", "allowButton") || hook.finished(), 300'000);
    if (hook.finished()) QFAIL("the hook ended without an answer: " + hook.ending());
    QQuickItem* const shown = card("view-8");
    // Collapsed, the card lays out only the start that its three lines can hold.
    QCOMPARE(item(QStringLiteral("detail"), shown)->property("text").toString(), command.first(2048));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("cutRow"), shown)->isVisible(), 60'000);
    const QString note = item(QStringLiteral("cutNote"), shown)->property("text").toString();
    QVERIFY2(note.endsWith(QStringLiteral(" · the rest, 7.9 MB, not shown")), qPrintable(note));
    QVERIFY(QQuickTest::qWaitForPolish(window_.get(), 60'000));  // the card has laid its new row out
    click(item(QStringLiteral("expandButton"), shown));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("wholeRest"), shown), 60'000);
    QCOMPARE(item(QStringLiteral("wholeText"), shown)->property("text").toString(), command.first(64 * 1024));
    QCOMPARE(item(QStringLiteral("wholeRest"), shown)->property("text").toString(),
             QStringLiteral("the rest, 7.9 MB, not shown"));
    // Opened, the note below claims no more than what lies past the bound.
    QCOMPARE(item(QStringLiteral("cutNote"), shown)->property("text").toString(),
             QStringLiteral("the rest, 7.9 MB, not shown"));
    click(item(QStringLiteral("allowButton"), shown));
    QCOMPARE(hook.output(), support::kAllowLine);
  }
};

}  // namespace

QTEST_MAIN(ViewTest)
#include "view_test.moc"

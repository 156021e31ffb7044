// The voice page in the dashboard window as the application shows it under
// Xvfb (Qt Quick's software renderer, partial repaints) while a spoken update
// arrives from a real Stop through the hook program and the engine, and the
// margin under the page panel on a small screen: what reaches the screen is
// probed, not a fresh rendering of the scene.
#include "../model/support.h"
#include "window_fixture.h"
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/platform/keychain.h"
#include "app/shell/startup.h"
#include "tests/app/process_end.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace vesh::app;

namespace {

// Generous for a loaded machine. The avatar's hues turn a tenth of a turn in
// 1.4 s, so a still avatar shows no change in all that time either.
constexpr int kWait = 60'000;

using window_fixture::find;

bool near(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

}  // namespace

class VoiceWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  QTemporaryDir project_;

  // The window's pixels as the X server holds them.
  QImage onScreen() {
    return window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  void stopHook(const QString& id) {
    QProcess hook;
    hook.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
    QVERIFY(hook.waitForStarted());
    hook.write(QJsonDocument(QJsonObject{{"hook_event_name", "Stop"},
                                         {"session_id", id},
                                         {"cwd", project_.path()},
                                         {"last_assistant_message", "All tests pass."}})
                   .toJson(QJsonDocument::Compact));
    hook.closeWriteChannel();
    QVERIFY(processEnded(hook, kWait));
    QCOMPARE(hook.exitCode(), 0);
  }

 private slots:
  void initTestCase() {
    vesh::shell::chooseSceneGraph();  // as the application: software under Xvfb
    support::pointSettingsAtStandin();
    {
      vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
      keychain.saveSession(support::standinSession(QDateTime::currentSecsSinceEpoch() + 3600));
      keychain.waitForIdle();
    }
    preferences_ = std::make_unique<Preferences>();
    preferences_->setMuted(false);
    preferences_->setNotifyOnPermission(false);
    model_ = std::make_unique<AppModel>(*preferences_, true);
    registerQmlTypes(*model_);
    QTRY_COMPARE_WITH_TIMEOUT(model_->accountState().kind, AccountState::Kind::Active, kWait);
    model_->setPage(DashboardPage::Voice);
    window_fixture::showDashboard(engine_, window_);
  }

  void cleanupTestCase() {
    engine_.reset();
    model_.reset();
    preferences_.reset();
  }

  // The avatar moves on screen while the page is open, also with the pointer
  // resting on it (a real X pointer: the window then knows where it is).
  void theAvatarMovesOnScreen() {
    QQuickItem* avatar = find(window_->contentItem(), "avatarPainter");
    QVERIFY(avatar);
    QTRY_VERIFY_WITH_TIMEOUT(avatar->width() > 0, kWait);
    const QRect square = avatar->mapRectToScene(QRectF(0, 0, avatar->width(), avatar->height())).toAlignedRect();
    const QPoint pointer = window_->mapToGlobal(square.center());
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(avatar->isUnderMouse(), kWait);
    QImage before = onScreen().copy(square);
    for (int i = 0; i < 3; ++i) {
      QImage now;
      QTRY_VERIFY2_WITH_TIMEOUT((now = onScreen().copy(square)) != before,
                                qPrintable(QStringLiteral("the avatar stood still at look %1").arg(i + 1)), kWait);
      before = now;
    }
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "0", "0"}), 0);
  }

  // The sidebar keeps the window colour and the voice card its own white
  // while and after a spoken update arrives; the row shows in the history.
  void aSpokenUpdateLeavesTheSidebarAlone() {
    QQuickItem* root = window_->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(find(root, "historyEmpty"), kWait);
    const vesh::kit::ThemePalette palette = vesh::kit::Theme::instance()->current();
    QQuickItem* card = find(root, "voiceCard");
    QQuickItem* history = find(root, "historyCard");
    QQuickItem* avatar = find(root, "voiceAvatar");
    QVERIFY(card && history && avatar);
    // Probes down the sidebar's left edge (beside the rows and the selected
    // row's card and shadow) and inside the voice card (beside its title).
    QList<QPoint> sidebar;
    for (int y = 60; y < window_->height() - 20; y += 40) sidebar << QPoint(2, y);
    const QPoint inCard = card->mapToScene({card->width() - 30, 30}).toPoint();
    // The first probe on screen that shows another colour; empty when none does.
    auto fault = [&]() -> QString {
      const QImage image = onScreen();
      for (QPoint p : sidebar)
        if (!near(image.pixelColor(p), palette.window))
          return QStringLiteral("sidebar at %1,%2 is %3, not %4")
              .arg(p.x()).arg(p.y()).arg(image.pixelColor(p).name(), palette.window.name());
      const QColor white = vesh::kit::Theme::instance()->card;
      if (!near(image.pixelColor(inCard), white)) return QStringLiteral("the card is %1").arg(image.pixelColor(inCard).name());
      return {};
    };
    // Two frames drawn after the page reached the state to probe (what
    // reaches the X server may follow a frame behind), then one probe: a
    // wrong colour that a later frame would paint over is still a fault.
    auto check = [&](const char* when) {
      for (int frame = 0; frame < 2; ++frame) {
        QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
        window_->update();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kWait);
      }
      const QString seen = fault();
      QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(when, seen)));
    };
    check("before");
    if (QTest::currentTestFailed()) return;

    const qreal emptyHeight = history->height();
    stopHook("voice-window-1");
    QTRY_VERIFY_WITH_TIMEOUT(model_->playingUpdateId(), kWait);
    // The row has come in and the history has been laid out around it; the
    // avatar has grown unless the update is already over.
    QTRY_VERIFY_WITH_TIMEOUT(find(root, "spokenRow") && history->height() != emptyHeight, kWait);
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
    QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId() || qFuzzyCompare(avatar->scale(), 1.05), kWait);
    check("speaking");
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(!model_->playingUpdateId(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(avatar->scale(), 1.0), kWait);
    check("after");
  }

  // On a 1024x768 screen (the window 1024x738) the overview's notch card lies
  // across the page panel's foot: the margin under the panel stays the window
  // colour on screen, whether the card's picture is cut by the foot or lies
  // wholly past it. The picture's terminal, white and cut by the picture's
  // edge, was drawn whole there.
  void nothingShowsUnderThePanel() {
    const QSize full = window_->size(), minimum = window_->minimumSize(), small(1024, 738);
    window_->setMinimumSize(minimum.boundedTo(small));
    window_->resize(small);
    QTRY_COMPARE_WITH_TIMEOUT(window_->size(), small, kWait);
    model_->setPage(DashboardPage::Overview);
    QQuickItem* root = window_->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(find(root, "illustrationTerminal"), kWait);
    // The voice page's view is gone.
    QTRY_COMPARE_WITH_TIMEOUT(window_fixture::all(root, "pageView").size(), 1, kWait);
    QQuickItem* panel = find(root, "pagePanel");
    QQuickItem* view = find(root, "pageView");
    QVERIFY(panel && view);
    const QColor ground = vesh::kit::Theme::instance()->current().window;
    // The panel's shadow darkens the margin; anything drawn there is lighter.
    auto lighter = [&](QColor c) {
      return c.red() > ground.red() + 3 || c.green() > ground.green() + 3 || c.blue() > ground.blue() + 3;
    };
    // Where the terminal's top lies against the panel's foot.
    for (const int past : {-40, -4, 2}) {
      QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
      QQuickItem* terminal = find(root, "illustrationTerminal");
      const qreal foot = panel->mapToScene({0, panel->height()}).y();
      const qreal top = terminal->mapToScene({0, 0}).y();
      view->setProperty("contentY", view->property("contentY").toReal() + top - foot - past);
      // A frame drawn whole, as when the window first shows: a scroll
      // repaints only what lies inside the panel.
      window_->resize(small + QSize(0, 1));
      QTRY_COMPARE_WITH_TIMEOUT(window_->size(), small + QSize(0, 1), kWait);
      window_->resize(small);
      QTRY_COMPARE_WITH_TIMEOUT(window_->size(), small, kWait);
      QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
      for (int frame = 0; frame < 2; ++frame) {
        QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
        window_->update();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kWait);
      }
      const QImage image = onScreen();
      const QRectF span = terminal->mapRectToScene(QRectF(0, 0, terminal->width(), terminal->height()));
      const int y = int(foot) + 5;
      for (int x = int(span.left()) + 4; x < span.right() - 4; x += 24) {
        const QColor seen = image.pixelColor(x, y);
        QVERIFY2(!lighter(seen), qPrintable(QStringLiteral("terminal %1 px past the foot: %2 at %3,%4 under the panel, "
                                                           "on the window colour %5")
                                                .arg(past)
                                                .arg(seen.name())
                                                .arg(x)
                                                .arg(y)
                                                .arg(ground.name())));
      }
    }
    model_->setPage(DashboardPage::Voice);
    window_->setMinimumSize(minimum);
    window_->resize(full);
    QTRY_COMPARE_WITH_TIMEOUT(window_->size(), full, kWait);
  }
};

QTEST_MAIN(VoiceWindowTest)
#include "voice_window_test.moc"

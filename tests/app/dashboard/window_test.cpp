// The dashboard window on the real engine in a temporary HOME: the first
// launch's banner and sign-in (and one that cannot start, from each place
// that starts it), each place that opens the sign-in or the plans page when
// no browser opens, and when one does, the checklist on
// small screens, connecting an agent from the checklist,
// sessions from the real hook in the sidebar and header, a page chosen from
// C++, the minimum size, and a socket that could not start until its folder
// was freed.
#include "../model/support.h"
#include "window_fixture.h"
#include "app/config.h"
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/platform/keychain.h"
#include "core/hooks/bus.h"
#include "engine/functions.h"
#include "tests/app/process_end.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>
#include <utility>

using namespace vesh::app;

namespace {

constexpr int kWait = 60'000;
const QString kHook = QStringLiteral(VESH_BIN_DIR "/veshagent-hook");
const QString kSignInNext = QStringLiteral("Sign in so Vesh Agent can speak your updates.");
// The window as the shell sizes it on a 1024x768 screen.
const QSize kSmallScreen(1024, 738);

using window_fixture::all;
using window_fixture::find;

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("(missing)"); }

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// A hook event as an agent sends it; returns the running program.
std::unique_ptr<QProcess> hook(const QString& event, const QString& session, const QString& extra = {}) {
  const QString folder = QDir::homePath() + "/code/" + session;
  QDir().mkpath(folder);
  auto process = std::make_unique<QProcess>();
  process->start(kHook, {QStringLiteral("claude-code")});
  process->write(QStringLiteral(R"({"hook_event_name":"%1","session_id":"%2","cwd":"%3"%4})")
                     .arg(event, session, folder, extra)
                     .toUtf8());
  process->closeWriteChannel();
  return process;
}

bool finished(QProcess& process) {
  return processEnded(process, kWait) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString socketFolder() { return QString::fromStdString(vesh::bus::default_socket_path().parent_path().native()); }

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;

  // A model that listens, and the window over it.
  void open() {
    preferences_ = std::make_unique<Preferences>();
    preferences_->setMuted(false);
    preferences_->setNotifyOnPermission(false);
    model_ = std::make_unique<AppModel>(*preferences_, true);
    registerQmlTypes(*model_);
    window_fixture::showDashboard(engine_, window_);
  }

  void close() {
    engine_.reset();
    window_ = nullptr;
    model_.reset();
    preferences_.reset();
  }

  QQuickItem* root() const { return window_->contentItem(); }

  void click(QQuickItem* item) {
    QVERIFY(item);
    QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));  // where the item is now (a menu just opened)
    QTest::mouseClick(window_, Qt::LeftButton, {}, centre(item).toPoint());
  }

  QQuickItem* checkRow(const QString& id) const { return find(root(), "checkRow_" + id); }

  // A session the stand-in accepts in the keyring, for the next model; its
  // account has an active plan or none.
  void signInAs(bool activePlan) {
    if (!activePlan) {
      const QJsonObject account{{"email", "ana@example.com"}, {"name", "Ana"}, {"subscription", QJsonValue::Null}};
      const QJsonObject script{{"endpoint", "/v1/account"},
                               {"answers", QJsonArray{QJsonObject{{"status", 200}, {"json", account}}}}};
      support::request("POST", support::standinUrl() + "/_standin/script", QJsonDocument(script).toJson());
    }
    vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
    keychain.saveSession(support::standinSession(QDateTime::currentSecsSinceEpoch() + 3600));
    QVERIFY(keychain.waitForIdle());
  }

  static void forgetSession() {
    vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
    keychain.remove(QString::fromLatin1(vesh::platform::Keychain::kSessionAccount));
    QVERIFY(keychain.waitForIdle());
  }

  // An xdg-open this process started that has not been waited for.
  static bool xdgOpenRunning() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat("/proc/" + pid + "/stat");
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QString line = QString::fromLatin1(stat.readAll());
      // "pid (comm) state ppid …"
      const qsizetype close = line.lastIndexOf(u')');
      if (close < 0 || line.mid(line.indexOf(u'(') + 1, close - line.indexOf(u'(') - 1) != u"xdg-open") continue;
      if (line.mid(close + 2).section(u' ', 1, 1) == self) return true;
    }
    return false;
  }

  // The visible item at "name/name/…", each found inside the one before.
  QQuickItem* at(const QString& path) const {
    QQuickItem* item = root();
    for (const QString& name : path.split(u'/')) item = item ? find(item, name) : nullptr;
    return item;
  }

 private slots:
  void initTestCase() {
    support::pointSettingsAtStandin();
    AppModel::setHookProgram(kHook);
    open();
  }
  void cleanupTestCase() {
    close();
    AppModel::setHookProgram(std::nullopt);
  }

  // A build that names no sign-in service: "Sign in" says why beside each
  // place it is pressed (in the Account pane's words), on screen, and can be
  // pressed again. Each place starts from a fresh model, with no reason yet.
  void signInWithoutAnAddressSaysWhy() {
    if (vesh::config::kSupabaseUrlDefined) QSKIP("this build names its sign-in service");
    struct Case {
      const char* place;
      DashboardPage page;
      QStringList presses;  // paths clicked in turn
      QString shown;        // the path of the text that says why
    };
    const Case cases[] = {
        {"overview's banner", DashboardPage::Overview, {"statusBanner/bannerButton"}, "statusBanner/bannerSentence"},
        {"voice page's banner", DashboardPage::Voice, {"pausedBanner/bannerButton"}, "pausedBanner/bannerError"},
        {"user chip's menu", DashboardPage::Usage, {"userChip/chipName", "signIn"}, "userChip/signInError"},
        {"account pane", DashboardPage::Settings, {"accountPane/signInButton"}, "accountPane/accountErrorText"},
    };
    const QString why = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
    close();
    QSettings(Preferences::settingsPath(), QSettings::IniFormat).remove("supabaseURL");
    for (const Case& c : cases) {
      open();
      model_->setSettingsPane(SettingsPane::Account);
      model_->setPage(c.page);
      QTRY_VERIFY2_WITH_TIMEOUT(at(c.presses.first()), c.place, kWait);
      QVERIFY2(text(at(c.shown)) != why, c.place);
      if (c.page == DashboardPage::Overview) QCOMPARE(text(find(root(), "bannerSentence")), kSignInNext);
      for (const QString& path : c.presses) {
        QTRY_VERIFY2_WITH_TIMEOUT(at(path), qPrintable(c.place + (" " + path)), kWait);
        click(at(path));
      }
      QTRY_COMPARE_WITH_TIMEOUT(text(at(c.shown)), why, kWait);
      QQuickItem* shown = at(c.shown);
      const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
      QVERIFY2(!box.isEmpty() && QRectF(0, 0, window_->width(), window_->height()).contains(box), c.place);
      QCOMPARE(model_->accountError(), why);
      QVERIFY(!model_->isSigningIn());
      QVERIFY(support::opened().isEmpty());
      if (c.page == DashboardPage::Overview) QCOMPARE(text(find(root(), "bannerButton")), "Sign in");
      // Pressed again: still no sign-in, and the same reason.
      if (c.presses.size() == 1) {
        click(at(c.presses.first()));
        QCOMPARE(text(at(c.shown)), why);
      }
      close();
    }
    support::pointSettingsAtStandin();
    open();
  }

  // Nothing but the socket in place: 1 of 4, and the banner's button starts
  // the browser sign-in at the service's authorize address; a sign-in that
  // had failed says why until then.
  void firstLaunchSignsIn() {
    QCOMPARE(model_->engineError(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(text(find(root(), "bannerCount")), QStringLiteral("1 of 4 done"), kWait);
    QCOMPARE(text(find(root(), "bannerTitle")), "Finish setting up Vesh Agent");
    QCOMPARE(text(find(root(), "bannerSentence")), kSignInNext);
    QCOMPARE(all(root(), "capsule0").size(), 1);
    QCOMPARE(find(root(), "capsule0")->property("color"), QVariant(find(root(), "bannerRing")->property("color")));
    QVERIFY(find(root(), "capsule1")->property("color") != find(root(), "capsule0")->property("color"));
    QCOMPARE(text(find(checkRow("listening"), "status")), "Ready");
    QCOMPARE(text(find(checkRow("claude"), "status")), "Not connected");
    QCOMPARE(text(find(root(), "chipName")), "Not signed in");

    model_->handle(QStringLiteral("veshagent://auth?error_description=Access+denied"));
    QTRY_COMPARE_WITH_TIMEOUT(text(find(root(), "bannerSentence")), QStringLiteral("Sign-in didn't finish: Access denied"),
                              kWait);
    QCOMPARE(text(at("userChip/signInError")), QStringLiteral("Sign-in didn't finish: Access denied"));
    QQuickItem* button = find(root(), "bannerButton");
    QCOMPARE(text(button), "Sign in");
    click(button);
    QTRY_COMPARE_WITH_TIMEOUT(text(find(root(), "bannerSentence")), kSignInNext, kWait);
    QVERIFY(!at("userChip/signInError"));
    QTRY_VERIFY_WITH_TIMEOUT(!support::opened().isEmpty(), kWait);
    const QUrl authorize(support::opened().last().trimmed());
    QCOMPARE(authorize.toString(QUrl::RemoveQuery), support::standinUrl() + "/auth/v1/authorize");
    QVERIFY(model_->isSigningIn());
  }

  // The window as the shell sizes it on small screens, with no agent
  // connected (a status and a button on each agent's row): every row shows
  // its whole name and status; at 1024 wide the notch card goes below the
  // checklist.
  void checklistOnSmallScreens() {
    const QSize full = window_->size(), minimum = window_->minimumSize();
    const std::pair<QSize, bool> cases[] = {
        {QSize(1024, 738), true}, {QSize(1180, 760), false}, {QSize(1366, 738), false}};
    for (const auto& [size, stacked] : cases) {
      window_->setMinimumSize(minimum.boundedTo(size));
      window_->resize(size);
      QTRY_COMPARE_WITH_TIMEOUT(window_->size(), size, kWait);
      QVERIFY(QQuickTest::qWaitForPolish(window_, kWait));
      const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
      QQuickItem* columns = find(root(), "overviewColumns");
      QVERIFY(columns);
      QTRY_VERIFY2_WITH_TIMEOUT(columns->property("stacked").toBool() == stacked, qPrintable(at), kWait);
      for (const char* id : {"claude", "codex", "listening"}) {
        QQuickItem* row = checkRow(id);
        QVERIFY(row);
        const QRectF inside(0, 0, row->width(), row->height());
        for (const char* part : {"title", "status", "action"}) {
          QQuickItem* item = find(row, part);
          if (!item) continue;
          const QString what = at + id + " " + part + ": " + text(item);
          QVERIFY2(item->width() > 0 && !item->property("truncated").toBool(), qPrintable(what));
          QVERIFY2(inside.contains(item->mapRectToItem(row, QRectF(0, 0, item->width(), item->height()))),
                   qPrintable(what));
        }
      }
    }
    window_->setMinimumSize(minimum);
    window_->resize(full);
    QTRY_COMPARE_WITH_TIMEOUT(window_->size(), full, kWait);
  }

  // The user chip's menu, signed out, offers the account and the sign-in;
  // "Account and plan" goes to the settings' account pane.
  void chipMenuGoesToTheAccount() {
    click(find(root(), "chipName"));
    QTRY_VERIFY_WITH_TIMEOUT(find(root(), "accountAndPlan"), kWait);
    QVERIFY(find(root(), "signIn"));
    QVERIFY(!find(root(), "signOut"));
    click(find(root(), "accountAndPlan"));
    QTRY_COMPARE_WITH_TIMEOUT(model_->page(), DashboardPage::Settings, kWait);
    QCOMPARE(model_->settingsPane(), SettingsPane::Account);
    model_->setPage(DashboardPage::Overview);
  }

  // "Connect" on Claude Code's row installs its hooks and only them; the
  // row turns ready.
  void connectFromTheChecklist() {
    QQuickItem* row = checkRow("claude");
    QVERIFY(row);
    QCOMPARE(text(find(row, "action")), "Connect");
    click(find(row, "action"));
    QTRY_COMPARE_WITH_TIMEOUT(text(find(checkRow("claude"), "status")), QStringLiteral("Ready"), kWait);
    QVERIFY(!find(checkRow("claude"), "action"));
    QVERIFY(find(checkRow("claude"), "readyCircle"));
    QFile settings(QDir::homePath() + "/.claude/settings.json");
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains(kHook.toUtf8()));
    QCOMPARE(text(find(checkRow("codex"), "status")), "Not connected");
    QVERIFY(!QFile::exists(QString::fromStdString(vesh::agent_config_path(vesh::AgentKind::Codex))));
    QCOMPARE(text(find(root(), "bannerCount")), "2 of 4 done");
  }

  // Three sessions from the real hook: one working, one asking, one done.
  void sessionsFromTheHook() {
    QCOMPARE(find(find(root(), "sidebarRow_board"), "badge"), nullptr);
    auto working = hook("UserPromptSubmit", "s-web", R"(,"prompt":"fix the login test")");
    auto started = hook("UserPromptSubmit", "s-docs", R"(,"prompt":"update the guide")");
    QVERIFY(finished(*working));
    QVERIFY(finished(*started));
    auto stopped = hook("Stop", "s-docs", R"(,"last_assistant_message":"Updated.")");
    QVERIFY(finished(*stopped));
    // Waits for an answer; it is ended with the test.
    auto asking = hook("PermissionRequest", "s-api", R"(,"tool_name":"Bash","tool_input":{"command":"pnpm test"})");

    QTRY_COMPARE_WITH_TIMEOUT(text(find(find(root(), "sidebarRow_board"), "badgeText")), QStringLiteral("2/3"), kWait);
    QCOMPARE(text(find(root(), "pageSubtitle")), QString::fromUtf8("1 agent working \u00b7 1 needs you"));
    QVERIFY(!find(find(root(), "sidebarRow_usage"), "badge"));
    asking->kill();
    asking->waitForFinished();
  }

  // A page set from outside the window moves the selection there at once,
  // and the panel shows that page from its top.
  void pageFromOutsideMovesTheSelection() {
    model_->setPage(DashboardPage::Settings);
    QQuickItem* row = find(root(), "sidebarRow_settings");
    QQuickItem* selection = find(root(), "selection");
    QVERIFY(row && selection);
    QTRY_COMPARE_WITH_TIMEOUT(selection->mapToScene({0, 0}).y(), row->mapToScene({0, 0}).y(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(text(find(root(), "pageTitle")), QStringLiteral("Settings"), kWait);
    QCOMPARE(all(root(), "pageView").size(), 1);
    QVERIFY(!find(root(), "rangePicker"));

    model_->setPage(DashboardPage::Usage);
    QTRY_COMPARE_WITH_TIMEOUT(text(find(root(), "pageTitle")), QStringLiteral("Usage"), kWait);
    QVERIFY(find(root(), "rangePicker"));
    // A click on a row sets the page.
    click(find(root(), "sidebarRow_overview"));
    QTRY_COMPARE_WITH_TIMEOUT(model_->page(), DashboardPage::Overview, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(all(root(), "pageView").size(), 1, kWait);
  }

  // Colour probes: the sidebar stands on the window colour up to x = 236,
  // where the panel begins; the banner lies on its ground.
  void colourProbes() {
    const vesh::kit::ThemePalette palette = vesh::kit::Theme::instance()->current();
    const QImage image = window_->grabWindow();
    const int y = window_->height() / 2;
    auto near = [](QColor a, QColor b) {
      return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
    };
    QVERIFY2(near(image.pixelColor(200, y), palette.window), qPrintable(image.pixelColor(200, y).name()));
    QVERIFY2(near(image.pixelColor(245, y), palette.panel), qPrintable(image.pixelColor(245, y).name()));
    QVERIFY(!near(palette.window, palette.panel));
    QQuickItem* banner = find(root(), "statusBanner");
    QVERIFY(banner);
    const QPoint ground = banner->mapToScene({8, banner->height() / 2}).toPoint();
    QVERIFY2(near(image.pixelColor(ground), palette.bannerGround), qPrintable(image.pixelColor(ground).name()));
  }

  // The overview's picture of the notch shows the keys the hot keys grab.
  void illustrationNamesTheGrabbedKeys() {
    QStringList keys;
    for (QQuickItem* item : all(root(), "illustrationKeys")) keys << text(item);
    QCOMPARE(keys, (QStringList{"Ctrl+Alt+N", "Ctrl+Alt+Y"}));
  }

  // The sidebar keeps its width and the window cannot be made smaller
  // than its minimum, also by the window manager.
  void minimumSizeHolds() {
    QCOMPARE(window_->minimumSize(), QSize(1180, 760));
    QCOMPARE(find(root(), "pagePanel")->x(), 236.0);
    QProcess xdotool;
    xdotool.start("xdotool", {"windowsize", QString::number(window_->winId()), "800", "500"});
    QVERIFY(processEnded(xdotool, kWait));
    QTest::qWait(300);  // the window manager's answer has nothing to wait for
    QVERIFY2(window_->width() >= 1180 && window_->height() >= 760,
             qPrintable(QStringLiteral("%1x%2").arg(window_->width()).arg(window_->height())));
    window_->resize(1600, 900);
    QTRY_COMPARE_WITH_TIMEOUT(window_->width(), 1600, kWait);
    QCOMPARE(find(root(), "sidebar")->width(), 236.0);
    QTRY_COMPARE_WITH_TIMEOUT(find(root(), "pagePanel")->width(), 1600.0 - 236 - 10, kWait);
  }

  // A file where the socket's folder goes: the row shows the error and
  // "Retry", which keeps failing while the file is there and then listens.
  void retryStartsTheSocketAgain() {
    close();
    QDir().mkpath(QFileInfo(socketFolder()).path());
    QDir(socketFolder()).removeRecursively();
    {
      QFile blocker(socketFolder());
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    open();
    QVERIFY(!model_->engineError().isEmpty());
    QQuickItem* row = checkRow("listening");
    QVERIFY(row);
    QCOMPARE(text(find(row, "action")), "Retry");
    // The error names the file in the way and what to do, whole: too long for
    // what the row's name leaves, it takes the lines below it in the row.
    QCOMPARE(model_->engineError(), socketFolder() + " is a file, not a folder: move it away");
    QQuickItem* status = find(row, "status");
    QCOMPARE(text(status), model_->engineError());
    QVERIFY(!status->property("truncated").toBool());
    QVERIFY(QRectF(0, 0, row->width(), row->height()).contains(status->mapRectToItem(row, status->boundingRect())));
    QVERIFY(!find(row, "title")->property("truncated").toBool());
    QCOMPARE(text(find(root(), "bannerCount")), "1 of 4 done");  // Claude Code stays connected

    click(find(row, "action"));
    QVERIFY(!model_->engineError().isEmpty());
    QCOMPARE(text(find(checkRow("listening"), "action")), "Retry");

    QVERIFY(QFile::remove(socketFolder()));
    click(find(checkRow("listening"), "action"));
    QTRY_COMPARE_WITH_TIMEOUT(text(find(checkRow("listening"), "status")), QStringLiteral("Ready"), kWait);
    QCOMPARE(model_->engineError(), QString());
    QVERIFY(!find(checkRow("listening"), "action"));
    // It listens: the real hook reaches it.
    auto working = hook("UserPromptSubmit", "s-after", R"(,"prompt":"go")");
    QVERIFY(finished(*working));
    QTRY_COMPARE_WITH_TIMEOUT(model_->sessions().size(), qsizetype(1), kWait);
  }

  // xdg-open finds no browser (status 3): each place that opens the sign-in
  // or the plans page in a browser says so beside it, whole and on screen as
  // the shell sizes the window on a 1024x768 screen, and its copy button puts
  // the very address xdg-open was given on the clipboard. Each place starts
  // from a fresh model, signed out or signed in with a plan or none.
  void noBrowserOffersTheAddress() {
    struct Case {
      const char* place;
      const char* plan;  // nullptr: signed out; "active" or "none"
      DashboardPage page;
      QStringList presses;  // paths clicked in turn
      QString shown;        // the path of the text that says so
      QString copy;         // the path of its copy button
    };
    const Case cases[] = {
        {"overview's banner", nullptr, DashboardPage::Overview, {"statusBanner/bannerButton"},
         "statusBanner/bannerSentence", "statusBanner/copyAddress"},
        {"voice page's banner", nullptr, DashboardPage::Voice, {"pausedBanner/bannerButton"},
         "pausedBanner/bannerError", "pausedBanner/copyAddress"},
        {"user chip's menu", nullptr, DashboardPage::Usage, {"userChip/chipName", "signIn"}, "userChip/signInError",
         "userChip/copyAddress"},
        {"account pane", nullptr, DashboardPage::Settings, {"accountPane/signInButton"},
         "accountPane/accountErrorText", "accountPane/copyAddress"},
        {"account pane's Manage plan", "active", DashboardPage::Settings, {"accountPane/planButton"},
         "accountPane/planErrorText", "accountPane/copyAddress"},
        {"account pane's Subscribe", "none", DashboardPage::Settings, {"accountPane/planButton"},
         "accountPane/planErrorText", "accountPane/copyAddress"},
        {"voice page's See plans", "none", DashboardPage::Voice, {"pausedBanner/bannerButton"},
         "pausedBanner/bannerError", "pausedBanner/copyAddress"},
        {"overview's Choose a plan", "none", DashboardPage::Overview, {"statusBanner/bannerButton"},
         "statusBanner/bannerSentence", "statusBanner/copyAddress"},
    };
    const QString signInWhy = QStringLiteral("Sign-in couldn't open a browser: copy the address.");
    const QString planWhy = QStringLiteral("No browser opened the plans page: copy the address.");
    qputenv("VESH_TEST_OPEN_EXIT", "3");
    const auto restore = qScopeGuard([this] {
      qunsetenv("VESH_TEST_OPEN_EXIT");
      close();
      forgetSession();
      open();
    });
    for (const Case& c : cases) {
      close();
      if (c.plan) signInAs(QByteArray(c.plan) == "active");
      open();
      window_->setMinimumSize(window_->minimumSize().boundedTo(kSmallScreen));
      window_->resize(kSmallScreen);
      QTRY_COMPARE_WITH_TIMEOUT(window_->size(), kSmallScreen, kWait);
      if (c.plan) {
        const auto kind = QByteArray(c.plan) == "active" ? AccountState::Kind::Active : AccountState::Kind::NoSubscription;
        QTRY_VERIFY2_WITH_TIMEOUT(model_->account() && model_->accountState().kind == kind, c.place, kWait);
      }
      model_->setSettingsPane(SettingsPane::Account);
      model_->setPage(c.page);
      QTRY_VERIFY2_WITH_TIMEOUT(at(c.presses.first()), c.place, kWait);
      QVERIFY2(!at(c.copy), c.place);
      const qsizetype before = support::opened().size();
      for (const QString& path : c.presses) {
        QTRY_VERIFY2_WITH_TIMEOUT(at(path), qPrintable(c.place + (" " + path)), kWait);
        click(at(path));
      }
      const QString why = c.plan ? planWhy : signInWhy;
      QTRY_COMPARE_WITH_TIMEOUT(text(at(c.shown)), why, kWait);
      QQuickItem* shown = at(c.shown);
      const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
      QVERIFY2(!box.isEmpty() && QRectF(0, 0, window_->width(), window_->height()).contains(box), c.place);
      QVERIFY2(!shown->property("truncated").toBool(), c.place);
      QVERIFY(!model_->isSigningIn());
      QCOMPARE(support::opened().size(), before + 1);
      const QString address = support::opened().last();
      if (c.plan)
        QCOMPARE(address, AppModel::pricingURL().toString(QUrl::FullyEncoded));
      else
        QVERIFY2(address.startsWith(support::standinUrl() + "/auth/v1/authorize?"), qPrintable(address));

      QQuickItem* copy = at(c.copy);
      QVERIFY2(copy, c.place);
      QCOMPARE(text(copy), QStringLiteral("Copy address"));
      QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
      click(copy);
      QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), address, kWait);
      QCOMPARE(text(at(c.copy)), QStringLiteral("Copied"));
      if (c.plan) {
        model_->signOut();
        QTRY_VERIFY_WITH_TIMEOUT(!model_->account() && !model_->hasSession(), kWait);
      }
      close();
      forgetSession();
    }
  }

  // A browser that opens: the account pane waits for the sign-in to finish
  // there, with nothing to copy.
  void browserOpensTheSignIn() {
    qputenv("VESH_TEST_OPEN_EXIT", "0");
    const auto restore = qScopeGuard([] { qunsetenv("VESH_TEST_OPEN_EXIT"); });
    model_->setSettingsPane(SettingsPane::Account);
    model_->setPage(DashboardPage::Settings);
    QTRY_VERIFY_WITH_TIMEOUT(at("accountPane/signInButton"), kWait);
    const qsizetype before = support::opened().size();
    click(at("accountPane/signInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().size(), before + 1, kWait);
    // Its end has been taken in once it is no child of ours any more.
    QTRY_VERIFY_WITH_TIMEOUT(!xdgOpenRunning(), kWait);
    QCoreApplication::processEvents();
    QCOMPARE(text(at("accountPane/signingIn")), QStringLiteral("Finish signing in in your browser…"));
    QVERIFY(model_->isSigningIn());
    QVERIFY(!at("accountPane/copyAddress"));
    QVERIFY(!at("accountPane/accountError"));
    QVERIFY(!at("userChip/copyAddress"));
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"

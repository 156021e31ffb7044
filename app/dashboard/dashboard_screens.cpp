// dashboard_screens OUT: draws the dashboard window in its notable states
// (first launch, part done, all done, speaking, listening failed, no tray
// host with its menu open, each palette), the overview signed out and after a
// sign-in that could not start on 1024x768, 1366x768 and 1920x1080 screens
// (and the account pane and the voice page after it at 1024x768), the
// sign-in and the plans page when no browser opens (overview, account pane,
// voice page at 1024x768), and every
// page, also every page and settings pane at 1024x768, as
// OUT/dashboard-<page>-<state>.png. Runs on the test desktop: its own HOME, the stand-in service, Xvfb. The clock is held
// at 09:30 and the user's full name is "Dev Example".
#include "app/config.h"
#include "app/dashboard/greeting.h"
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "core/hooks/bus.h"
#include "app/model/qml_types.h"
#include "engine/engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)

using namespace vesh::app;

namespace {

QString out;
bool ok = true;

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 20'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Views dropped with destroy() go only when deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

void settle(int ms = 700) { waitFor([] { return false; }, ms); }

struct Window {
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;
};

Window open(AppModel& model) {
  registerQmlTypes(model);
  Window w;
  w.engine = std::make_unique<QQmlApplicationEngine>();
  w.engine->addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(*w.engine);
  w.engine->load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));
  if (!w.engine->rootObjects().isEmpty()) w.window = qobject_cast<QQuickWindow*>(w.engine->rootObjects().first());
  if (w.window) {
    w.window->show();
    waitFor([&] { return w.window->isExposed(); });
  }
  return w;
}

void grab(const Window& w, const QString& name) {
  settle();
  const QString path = out + "/dashboard-" + name + ".png";
  if (!w.window || !w.window->grabWindow().save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    ok = false;
  }
}

// The window as the shell sizes it on a screen of that size (the height less
// a title bar); on 1920x1080 it keeps the size it asks for.
struct Screen {
  const char* name;
  QSize window;
};
const Screen kSmallest{"1024x768", {1024, 738}};
const Screen kScreens[] = {kSmallest, {"1366x768", {1366, 738}}, {"1920x1080", {}}};

// Runs `draw` with the window at `size`, then gives it back its own.
void atSize(const Window& w, QSize size, const std::function<void()>& draw) {
  if (!w.window || !size.isValid()) return draw();
  const QSize full = w.window->size(), minimum = w.window->minimumSize();
  w.window->setMinimumSize(minimum.boundedTo(size));
  w.window->resize(size);
  draw();
  w.window->setMinimumSize(minimum);
  w.window->resize(full);
  settle();
}

// The overview on each screen: OUT/dashboard-overview-<state>-<screen>.png.
void grabOnEachScreen(const Window& w, const QString& state) {
  for (const Screen& screen : kScreens)
    atSize(w, screen.window, [&] { grab(w, "overview-" + state + "-" + screen.name); });
}

QByteArray post(const QString& url, const QByteArray& json) {
  static QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = network.post(request, json);
  waitFor([reply] { return reply->isFinished(); });
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return body;
}

// Signs in with a session the stand-in issues, and waits for the account.
void signIn(AppModel& model) {
  const QString standin = qEnvironmentVariable("VESH_TEST_STANDIN_URL");
  const QJsonObject o = QJsonDocument::fromJson(post(standin + "/_standin/session", R"({"expires_at":4102444800})")).object();
  const QString session = QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","expires_at":%3})")
                              .arg(o["access_token"].toString(), o["refresh_token"].toString())
                              .arg(o["expires_at"].toInteger());
  model.engine()->set_session(session.toStdString());
  model.sessionReported(session.toStdString());
  model.refreshAccount();
  if (!waitFor([&] { return model.account().has_value(); })) std::fprintf(stderr, "the account did not load\n");
  model.accountStateReported(vesh::VeshAccountState{vesh::VeshAccountState::Active{1200, 5000, std::nullopt}});
}

// One hook event from the real hook program, as an agent sends it.
QProcess* hook(const QString& agent, const QString& event, const QString& session, const QString& extra) {
  const QString folder = QDir::homePath() + "/code/" + session;
  QDir().mkpath(folder);
  auto* process = new QProcess(qApp);
  process->start(QCoreApplication::applicationDirPath() + "/veshagent-hook", {agent});
  process->write(QStringLiteral(R"({"hook_event_name":"%1","session_id":"%2","cwd":"%3"%4})")
                     .arg(event, session, folder, extra)
                     .toUtf8());
  process->closeWriteChannel();
  return process;
}

void seedSessions(AppModel& model) {
  hook("claude-code", "UserPromptSubmit", "s-web", R"(,"prompt":"fix the flaky login test")")->waitForFinished();
  hook("codex", "UserPromptSubmit", "s-docs", R"(,"prompt":"update the install guide")")->waitForFinished();
  hook("codex", "Stop", "s-docs", R"(,"last_assistant_message":"Updated the install guide.")")->waitForFinished();
  // Waits for an answer; killed at the end.
  hook("claude-code", "PermissionRequest", "s-api", R"(,"tool_name":"Bash","tool_input":{"command":"pnpm test"})");
  waitFor([&] { return model.sessions().size() >= 3; });
}

QString socketFolder() { return QString::fromStdString(vesh::bus::default_socket_path().parent_path().native()); }

void run() {
  QSettings settings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat);
  const QString standin = qEnvironmentVariable("VESH_TEST_STANDIN_URL");
  settings.setValue("apiBaseURL", standin);
  settings.setValue("supabaseURL", standin);
  settings.setValue("supabaseKey", qEnvironmentVariable("VESH_TEST_STANDIN_KEY"));
  settings.sync();

  Preferences::setPaletteSelector([](Appearance a) { vesh::kit::selectAppearance(rawValue(a)); });
  const QDateTime nineThirty(QDate::currentDate(), QTime(9, 30));
  vesh::dashboard::setDashboardClock([nineThirty] { return nineThirty; });
  vesh::dashboard::setFullUserNameSource([] { return QStringLiteral("Dev Example"); });

  {  // A file where the socket's folder goes.
    QDir().mkpath(QFileInfo(socketFolder()).path());
    QFile(socketFolder()).open(QIODevice::WriteOnly);
    Preferences preferences;
    AppModel model(preferences, true);
    Window w = open(model);
    grab(w, "overview-listening-failed");
  }
  QFile::remove(socketFolder());

  {  // A build that names no sign-in service: "Sign in" says why it can't start.
    settings.remove("supabaseURL");
    settings.sync();
    Preferences preferences;
    AppModel model(preferences, true);
    Window w = open(model);
    grabOnEachScreen(w, "signed-out");
    model.signIn();
    grabOnEachScreen(w, "sign-in-failed");
    model.setPage(DashboardPage::Settings);
    model.setSettingsPane(SettingsPane::Account);
    atSize(w, kSmallest.window, [&] { grab(w, QStringLiteral("settings-account-sign-in-failed-") + kSmallest.name); });
    model.setPage(DashboardPage::Voice);
    atSize(w, kSmallest.window, [&] { grab(w, QStringLiteral("voice-sign-in-failed-") + kSmallest.name); });
    settings.setValue("supabaseURL", standin);
    settings.sync();
  }

  {  // No browser opens (the desktop's xdg-open finds none): the sign-in and
     // the plans page say so where they were asked for, with the address.
    qputenv("VESH_TEST_OPEN_EXIT", "3");
    Preferences preferences;
    AppModel model(preferences, true);
    Window w = open(model);
    model.signIn();
    if (!waitFor([&] { return !model.signInAddress().isEmpty(); })) {
      std::fprintf(stderr, "the sign-in did not say that no browser opened\n");
      ok = false;
    }
    const QString small = QStringLiteral("-") + kSmallest.name;
    atSize(w, kSmallest.window, [&] {
      grab(w, "overview-sign-in-no-browser" + small);
      model.setPage(DashboardPage::Settings);
      model.setSettingsPane(SettingsPane::Account);
      grab(w, "settings-account-sign-in-no-browser" + small);
      model.setPage(DashboardPage::Voice);
      grab(w, "voice-sign-in-no-browser" + small);
    });
    signIn(model);
    model.openPricing();
    if (!waitFor([&] { return !model.planError().isEmpty(); })) {
      std::fprintf(stderr, "the plans page did not say that no browser opened\n");
      ok = false;
    }
    model.accountStateReported(vesh::VeshAccountState{vesh::VeshAccountState::NoSubscription{}});
    atSize(w, kSmallest.window, [&] {
      model.setPage(DashboardPage::Overview);
      grab(w, "overview-plan-no-browser" + small);
      model.setPage(DashboardPage::Voice);
      grab(w, "voice-plan-no-browser" + small);
      model.setPage(DashboardPage::Settings);
      grab(w, "settings-account-plan-no-browser" + small);
    });
    qunsetenv("VESH_TEST_OPEN_EXIT");
  }

  Preferences preferences;
  preferences.setMuted(false);
  preferences.setNotifyOnPermission(false);
  AppModel model(preferences, true);
  Window w = open(model);
  grab(w, "overview-first-launch");

  signIn(model);
  grab(w, "overview-part-done");

  model.setHooks(AgentKind::ClaudeCode, true);
  seedSessions(model);
  grab(w, "overview-all-done");
  for (Appearance a : {Appearance::Blue, Appearance::Plum, Appearance::Classic}) {
    preferences.setAppearance(a);
    if (a != Appearance::Classic) grab(w, "overview-all-done-" + rawValue(a));
  }

  for (DashboardPage page : {DashboardPage::Usage, DashboardPage::Board, DashboardPage::Voice, DashboardPage::Servers,
                             DashboardPage::Routes, DashboardPage::Settings}) {
    model.setPage(page);
    grab(w, rawValue(page) + "-default");
  }
  // Every page and settings pane on the smallest screen, and laid out at its
  // width with room for the whole page below.
  for (const QSize size : {kSmallest.window, QSize(kSmallest.window.width(), 1050)}) {
    const QString suffix = QStringLiteral("-") + kSmallest.name + (size.height() > 738 ? "-tall" : "");
    atSize(w, size, [&] {
      for (DashboardPage page : {DashboardPage::Overview, DashboardPage::Usage, DashboardPage::Board,
                                 DashboardPage::Voice, DashboardPage::Servers, DashboardPage::Routes}) {
        model.setPage(page);
        grab(w, rawValue(page) + suffix);
      }
      model.setPage(DashboardPage::Settings);
      for (SettingsPane pane : {SettingsPane::General, SettingsPane::Appearance, SettingsPane::Notch,
                                SettingsPane::Notifications, SettingsPane::Permissions, SettingsPane::Account,
                                SettingsPane::About}) {
        model.setSettingsPane(pane);
        grab(w, "settings-" + rawValue(pane) + suffix);
      }
    });
  }
  model.setSettingsPane(SettingsPane::General);
  model.setPage(DashboardPage::Overview);
  settle();

  // Where no tray host shows the tray menu: its row at the sidebar's foot,
  // and the menu open (with the notch hidden, so a toggle shows its check).
  model.menu().setInWindow(true);
  grab(w, "overview-no-tray");
  preferences.setNotchEnabled(false);
  if (QObject* row = w.window ? w.window->findChild<QObject*>("appMenuRow") : nullptr) {
    QMetaObject::invokeMethod(row, "clicked");
    grab(w, "overview-no-tray-menu");
    if (QObject* menu = w.window->findChild<QObject*>("appMenu")) QMetaObject::invokeMethod(menu, "close");
  } else {
    std::fprintf(stderr, "no menu row in the sidebar\n");
    ok = false;
  }
  preferences.setNotchEnabled(true);
  // On a 1366x768 screen, less a title bar, as the shell sizes it there: the
  // sidebar's foot still in view.
  if (w.window) {
    const QSize full = w.window->size(), minimum = w.window->minimumSize();
    w.window->setMinimumSize(minimum.boundedTo(QSize(1366, 738)));
    w.window->resize(1366, 738);
    grab(w, "overview-no-tray-1366x768");
    w.window->setMinimumSize(minimum);
    w.window->resize(full);
  }
  model.menu().setInWindow(false);
  settle();

  model.sendTestUpdate();
  if (w.window && waitFor([&] { return model.isPlayingTest(); }, 10'000)) {
    w.window->grabWindow().save(out + "/dashboard-overview-speaking.png");
  } else {
    std::fprintf(stderr, "the test update did not play\n");
    ok = false;
  }

  // The voice page after a spoken update arrived from a real Stop.
  model.setPage(DashboardPage::Voice);
  waitFor([&] { return !model.playingUpdateId(); });
  const qsizetype before = model.history().size();
  hook("claude-code", "Stop", "s-web", R"(,"last_assistant_message":"Fixed the flaky login test.")")->waitForFinished();
  if (waitFor([&] { return model.history().size() > before; })) {
    grab(w, "voice-after-update");
  } else {
    std::fprintf(stderr, "no spoken update arrived\n");
    ok = false;
  }
  model.setMuted(true);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The menu's version line reads it, as the application sets it.
  QGuiApplication::setApplicationVersion(QString::fromLatin1(vesh::config::kVersion));
  if (argc != 2) {
    std::fprintf(stderr, "usage: dashboard_screens OUT\n");
    return 2;
  }
  out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTimer::singleShot(0, [] {
    run();
    QCoreApplication::exit(ok ? 0 : 1);
  });
  return app.exec();
}

// dashboard_settings_screens OUT: renders the settings page's panes, the
// account states, the voice page, the servers and the routes pages to
// OUT/dashboard-<page>-<state>.png, from a listening model signed in to the
// stand-in service ($VESH_TEST_STANDIN_URL), real servers and real folders in
// the temporary HOME. Run it inside tests/app/desktop.sh --x11.
#include "app/kit/kit.h"
#include "app/kit/theme.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/platform/keychain.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// Static QML plugins are linked only when named here; Kit supplies the Theme that the generated
// wrapper imports.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)

using namespace vesh::app;

namespace {

// Base URL of the test service; every request and the settings written in main point at it.
QString standin() { return qEnvironmentVariable("VESH_TEST_STANDIN_URL"); }

QByteArray post(const QString& path, const QJsonObject& body) {
  static QNetworkAccessManager network;
  QNetworkRequest request{QUrl(standin() + path)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  // Blocks in a local event loop, with no time limit, until the reply finishes.
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  // deleteLater takes effect only when control returns to an event loop, so the reply can still be
  // read here.
  return reply->readAll();
}

// Scripts the service's answers for /v1/account with just this one; main sets it before each
// refresh so the fetch returns that account shape.
void scriptAccount(const QJsonObject& answer) {
  post("/_standin/script", {{"endpoint", "/v1/account"}, {"answers", QJsonArray{answer}}});
}

QJsonObject accountAnswer(const QJsonValue& subscription) {
  return {{"status", 200},
          {"json", QJsonObject{{"email", "ana@example.com"}, {"name", "Ana Lima"}, {"subscription", subscription}}}};
}

// Credit figures are fixed (37560 used + 112440 remaining = 150000 total), so only status,
// activity, plan and renewal differ between account states; plan_name follows plan_id.
QJsonObject subscription(const QString& status, bool active, const QString& planId, const QJsonValue& renewsAt) {
  return {{"status", status},
          {"active", active},
          {"plan_id", planId},
          {"plan_name", planId == "lifetime" ? "Lifetime" : "Monthly"},
          {"credits_total", 150000},
          {"credits_used", 37560},
          {"credits_remaining", 112440},
          {"period_end", "2026-01-31T09:30:00.000Z"},
          {"renews_at", renewsAt},
          {"cancel_at_period_end", false}};
}

// Pumps events in 20 ms slices until done holds or ms pass; no caller here checks the result, so a
// timeout just leads to a shot of whatever state was reached.
bool waitFor(const std::function<bool()>& done, int ms = 30'000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A wait that keeps processing events, giving animations and asynchronous loads time to finish.
void settle(int ms) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Renders one page per shot in a fresh view around a generated wrapper file kept in a temporary
// folder that lives as long as the Shooter.
class Shooter {
 public:
  explicit Shooter(QString out) : out_(std::move(out)) {
    const QString wrapper = dir_.filePath("Page.qml");
    QFile file(wrapper);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the page wrapper");
    // The wrapper is 1100 wide and as tall as the loaded page plus 32 px margins on each side (at
    // least 300), so each shot shows the whole page.
    file.write(R"(import QtQuick
import Vesh.Kit
Rectangle {
    property string page: ""
    width: 1100
    height: Math.max(300, (loader.item ? loader.item.implicitHeight : 0) + 64)
    color: Theme.current.window
    Loader {
        id: loader
        x: 32
        y: 32
        width: parent.width - 64
        // Each page in its sub-folder's module.
        readonly property var modules: ({ SettingsPage: "Settings", VoicePage: "Voice",
                                          ServersPage: "Workspace", RoutesPage: "Workspace" })
        source: page === "" ? "" : "qrc:/Vesh/" + modules[page] + "/" + page + ".qml"
    }
}
)");
    wrapper_ = QUrl::fromLocalFile(wrapper);
  }

  // Loads the page afresh (as the dashboard does on every page change),
  // lets it settle, and writes OUT/dashboard-<name>.png.
  void shoot(const QString& page, const QString& name, const std::function<void(QQuickView&)>& before = {}) {
    // A new view and engine per shot, so nothing from the previous page carries over; providers
    // are registered before the source loads.
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(*view.engine());
    // Set before setSource so the root object is created with its page already chosen.
    view.setInitialProperties({{"page", page}});
    // The window follows the root item's size, which grows with the page's implicitHeight.
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(wrapper_);
    // Load errors are only logged; the shot is still taken.
    for (const auto& error : view.errors()) qWarning().noquote() << error.toString();
    view.show();
    waitFor([&] { return view.isExposed(); });
    settle(400);
    if (before) {
      before(view);
      settle(400);
    }
    // Grabs again every 80 ms until two consecutive frames are identical, at most 20 more times,
    // so late layout or image loads are captured.
    QImage last = view.grabWindow();
    for (int i = 0; i < 20; ++i) {
      settle(80);
      QImage next = view.grabWindow();
      if (next == last) break;
      last = std::move(next);
    }
    const QString path = out_ + "/dashboard-" + name + ".png";
    if (!last.save(path)) qWarning() << "could not write" << path;
  }

 private:
  QString out_;
  QTemporaryDir dir_;
  QUrl wrapper_;
};

QProcess* startServer(const QString& folder, int port) {
  QDir().mkpath(folder);
  auto* server = new QProcess;
  server->setWorkingDirectory(folder);
  server->start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
  // Waits only for the process to start, not for the port to listen, which is why main polls the
  // servers list.
  server->waitForStarted();
  return server;
}

// Every utterance carries the same bundled mp3 clip as audio; only id, session key, kind and text
// differ.
vesh::VeshUtterance utterance(std::uint64_t id, const char* key, vesh::VeshSpeechKind kind, const char* text) {
  QFile clip(":/vesh/voices/lauren.mp3");
  clip.open(QIODevice::ReadOnly);
  const QByteArray mp3 = clip.readAll();
  return {id, key, kind, text, std::vector<std::uint8_t>(mp3.begin(), mp3.end())};
}

// The key is "claude-code:" + id, matching the keys the utterances in main use, and cwd is
// /tmp/<name>.
vesh::VeshSession session(const char* id, const char* name) {
  vesh::VeshSession s;
  s.key = std::string("claude-code:") + id;
  s.agent = "Claude";
  s.name = name;
  s.cwd = std::string("/tmp/") + name;
  s.session_id = id;
  return s;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    qCritical("usage: dashboard_settings_screens OUT");
    return 2;
  }
  // A fixed US English locale keeps numbers and dates in the shots the same on any machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  Shooter shooter(out);

  // Changing Appearance in Preferences recolours the kit theme through this selector, which the
  // palette shots depend on.
  Preferences::setPaletteSelector([](Appearance a) { vesh::kit::selectAppearance(rawValue(a)); });
  {
    // The scope ends the QSettings before the model reads them; its destructor writes the values
    // to disk.
    QSettings settings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat);
    settings.setValue("apiBaseURL", standin());
    settings.setValue("supabaseURL", standin());
    settings.setValue("supabaseKey", qEnvironmentVariable("VESH_TEST_STANDIN_KEY"));
  }
  {
    // Asks the service for a session valid for an hour from now and saves its tokens in the
    // keychain, so the model starts with a saved session.
    const QJsonObject tokens = QJsonDocument::fromJson(
        post("/_standin/session", {{"expires_at", QDateTime::currentSecsSinceEpoch() + 3600}})).object();
    vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
    keychain.saveSession(QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","expires_at":%3})")
                             .arg(tokens["access_token"].toString(), tokens["refresh_token"].toString())
                             .arg(tokens["expires_at"].toInteger()));
    // Lets the keychain write finish before the model is built and reads it.
    keychain.waitForIdle();
  }
  // The first fetch fails: a session whose account did not load.
  scriptAccount({{"status", 500}, {"text", "down for maintenance"}});

  Preferences preferences;
  // Muted, with notifications off, so the run makes no sound or pop-ups; Classic is the starting
  // palette.
  preferences.setMuted(true);
  preferences.setNotifyOnPermission(false);
  preferences.setNotifyOnFinish(false);
  preferences.setAppearance(Appearance::Classic);
  // Sample allow rules for the Permissions pane, one of them with an empty pattern.
  preferences.setAllowRules({{"Bash", "pnpm test"}, {"Read", ""}, {"Edit", "src/components/**/*.tsx"}});
  AppModel model(preferences, true);
  // Registers the model for QML before any view is created.
  registerQmlTypes(model);

  // Settings panes.
  for (SettingsPane pane : {SettingsPane::General, SettingsPane::Appearance, SettingsPane::Notch,
                            SettingsPane::Notifications, SettingsPane::Permissions, SettingsPane::About}) {
    model.setSettingsPane(pane);
    shooter.shoot("SettingsPage", "settings-" + rawValue(pane));
  }
  // The palette is switched before the shot so it is in place when the page loads.
  preferences.setAppearance(Appearance::Plum);
  model.setSettingsPane(SettingsPane::Appearance);
  shooter.shoot("SettingsPage", "settings-appearance-plum");
  preferences.setAppearance(Appearance::Blue);
  model.setSettingsPane(SettingsPane::General);
  shooter.shoot("SettingsPage", "settings-general-blue");
  preferences.setAppearance(Appearance::Classic);
  // The rules are kept, cleared for the empty-state shot and put back afterwards.
  const auto rules = preferences.allowRules();
  preferences.setAllowRules({});
  model.setSettingsPane(SettingsPane::Permissions);
  shooter.shoot("SettingsPage", "settings-permissions-empty");
  preferences.setAllowRules(rules);

  // Account states.
  model.setSettingsPane(SettingsPane::Account);
  // Waits until the scripted 500 shows as an account error, so the session-without-account state
  // is shot.
  waitFor([&] { return !model.accountError().isEmpty(); });
  shooter.shoot("SettingsPage", "settings-account-session");
  const std::pair<const char*, QJsonObject> accounts[] = {
      {"no-plan", accountAnswer(QJsonValue::Null)},
      {"past-due", accountAnswer(subscription("past_due", false, "monthly", "2026-02-28T09:30:00Z"))},
      {"lifetime", accountAnswer(subscription("active", true, "lifetime", QJsonValue::Null))},
      {"active", accountAnswer(subscription("active", true, "monthly", "2026-02-28T09:30:00Z"))},
  };
  for (const auto& [name, answer] : accounts) {
    scriptAccount(answer);
    // Waits for an account that differs from the one before the refresh, so each shot shows the
    // newly scripted state rather than the previous one.
    const auto before = model.account();
    model.refreshAccount();
    waitFor([&] { return model.account() && model.account() != before; });
    shooter.shoot("SettingsPage", QStringLiteral("settings-account-") + name);
  }

  // The voice page: active, with history, paused. The account state is
  // reported by hand so that the engine's own reports do not change it.
  model.sessionsReported({session("s-web", "web"), session("s-api", "api")});
  // 112440 of 150000 credits, the same figures as the scripted subscription.
  model.accountStateReported({vesh::VeshAccountState::Active{112440, 150000, std::nullopt}});
  shooter.shoot("VoicePage", "voice-active");
  model.received(utterance(1, "claude-code:s-web", vesh::VeshSpeechKind::Summary,
                           "Finished in web: the login test is fixed and the suite passes."));
  model.received(utterance(2, "claude-code:s-api", vesh::VeshSpeechKind::Approval,
                           "Claude wants to run pnpm test in api."));
  model.received(utterance(3, "claude-code:s-web", vesh::VeshSpeechKind::StopFailure,
                           "Stopped in web: the build failed."));
  // Waits until nothing is playing, so the history shot shows a settled list.
  waitFor([&] { return !model.playingUpdateId(); });
  // The faster speed is shown only in the history shot and reset afterwards.
  preferences.setVoiceSpeed(1.25);
  shooter.shoot("VoicePage", "voice-history");
  preferences.setVoiceSpeed(1.0);
  model.accountStateReported({vesh::VeshAccountState::NoSubscription{}});
  shooter.shoot("VoicePage", "voice-paused");
  model.accountStateReported({vesh::VeshAccountState::CreditsExhausted{"2026-01-31T09:30:00Z"}});
  shooter.shoot("VoicePage", "voice-out-of-credits");

  // Signing out last: the signed-out account pane.
  model.signOut();
  model.setSettingsPane(SettingsPane::Account);
  shooter.shoot("SettingsPage", "settings-account-signed-out");
  // A sign-in that cannot start: here no browser opener is found.
  {
    // PATH points at a folder that does not exist only for the signIn call, and is restored right
    // after so the python3 lookup in startServer still works.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    model.signIn();
    qputenv("PATH", path);
  }
  shooter.shoot("SettingsPage", "settings-account-sign-in-failed");

  // Servers: two real ones in the temporary HOME.
  const QString home = QDir::homePath();
  // unique_ptr owns the server processes, which have no QObject parent.
  std::unique_ptr<QProcess> shop(startServer(home + "/code/shop", 8731));
  std::unique_ptr<QProcess> proj(startServer(home + "/proj", 8732));
  // Refreshes the servers model each pass, with a 200 ms pause, until both test ports are listed
  // or the 30 s default passes.
  waitFor([&] {
    model.servers().refresh();
    settle(200);
    int ours = 0;
    for (const auto& s : model.servers().servers()) ours += s.port == 8731 || s.port == 8732;
    return ours == 2;
  });
  shooter.shoot("ServersPage", "servers-list");
  // The pointer on the second card's Stop: the cards hold their places.
  shooter.shoot("ServersPage", "servers-hovered", [](QQuickView& view) {
    // Walks the whole item tree for items named stopButton; with fewer than two found, no move is
    // sent and the shot has no hover.
    QList<QQuickItem*> stops;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
      if (item->objectName() == u"stopButton") stops.append(item);
      for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(view.contentItem());
    if (stops.size() < 2) return;
    // Centre of the second Stop button in scene coordinates; a mouse move sent there puts it in
    // its hovered state.
    const QPointF at = stops[1]->mapToScene(QPointF(stops[1]->width() / 2, stops[1]->height() / 2));
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
  });
  // Each server is killed and then waited for before the routes shot.
  shop->kill();
  proj->kill();
  shop->waitForFinished();
  proj->waitForFinished();

  // Routes: some made, some not.
  for (const char* folder : {"/.claude/skills", "/.claude/agents", "/.codex/sessions", "/.gemini", "/.cursor/rules"})
    QDir().mkpath(home + folder);
  // Some route targets exist as folders and some as empty files, so the page shows both present
  // and missing entries.
  for (const char* file : {"/.claude/CLAUDE.md", "/.claude/settings.json", "/.codex/config.toml"}) {
    QFile f(home + file);
    // Opening for writing creates the file empty; no content is needed.
    f.open(QIODevice::WriteOnly);
  }
  shooter.shoot("RoutesPage", "routes-default");
  return 0;
}

// Sign-in end to end, started the way a developer starts it: scripts/run.sh
// --standin runs its own stand-in and starts this program (in place of the
// built application) with the addresses and key it hands every run. Here the
// program is the first instance, wired as the entry wires it; the browser's
// hand-back is the real xdg-open starting the real vesh-agent, which forwards
// the callback URL here and exits.
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/platform/desktop.h"
#include "app/platform/single_instance.h"
#include "app/shell/shell.h"
#include "tests/app/process_end.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <signal.h>
#include <unistd.h>

namespace {

QByteArray get(const QUrl& url, QUrl* redirect = nullptr) {
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  if (redirect) *redirect = reply->header(QNetworkRequest::LocationHeader).toUrl();
  return reply->readAll();
}

// scripts/run.sh in a process group of its own; a test that fails while it
// runs ends the whole group, so no application it started stays behind
// holding the instance socket for the next test.
class ScriptRun : public QProcess {
 public:
  ScriptRun() {
    setChildProcessModifier([] { ::setpgid(0, 0); });
  }
  ~ScriptRun() override {
    if (state() == QProcess::NotRunning) return;
    ::kill(-static_cast<pid_t>(processId()), SIGKILL);
    waitForFinished();
  }
};

QStringList opened() {
  QFile log(qEnvironmentVariable("VESH_TEST_OPEN_LOG"));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray storedSession() {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "server", "vesh-agent", "user", "supabase-session"});
  tool.waitForFinished();
  return tool.readAllStandardOutput();
}

// A visible item of that name under `item`.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

constexpr char kRoad[] = "--road";

}  // namespace

// The road itself, run under scripts/run.sh --standin.
class RoadTest : public QObject {
  Q_OBJECT
 private slots:
  void signInThroughTheBrowser() {
    // Only the run's environment names the stand-in; the settings file does not.
    const QString standin = qEnvironmentVariable("VESHAGENT_API_BASE_URL");
    QVERIFY2(standin.startsWith("http://127.0.0.1:"), qPrintable(standin));
    QVERIFY(!QFile::exists(vesh::app::Preferences::settingsPath()));

    vesh::platform::SingleInstance instance("vesh-agent");
    QVERIFY(instance.claim({}));
    vesh::app::Preferences preferences;
    QCOMPARE(preferences.supabaseURL(), standin);
    vesh::app::AppModel model(preferences, true);
    vesh::shell::Shell shell(model);
    connect(&instance, &vesh::platform::SingleInstance::started, &shell, &vesh::shell::Shell::openArguments);
    shell.start({});
    // The handler is the real program, not this test.
    vesh::platform::registerUrlScheme(QString(VESH_BIN_DIR) + "/vesh-agent");
    QVERIFY(!model.hasSession());

    model.signIn();
    QVERIFY(model.isSigningIn());
    QCOMPARE(model.accountError(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 1, 60'000);
    const QUrl authorize(opened().first());
    QCOMPARE(authorize.toString(QUrl::RemoveQuery), standin + "/auth/v1/authorize");

    // The browser: the authorize page sends it to /auth/done, which hands the
    // code to the application's veshagent: URL.
    QUrl done;
    get(authorize, &done);
    QVERIFY2(done.toString().startsWith(standin + "/auth/done"), qPrintable(done.toString()));
    const QString code = QUrlQuery(done).queryItemValue("code");
    QVERIFY(!code.isEmpty());
    const QString callback = "veshagent://auth?code=" + code;

    // Wait until the desktop knows the handler, then open the URL for real.
    auto handler = [] {
      QProcess query;
      query.start("xdg-mime", {"query", "default", "x-scheme-handler/veshagent"});
      query.waitForFinished();
      return query.readAllStandardOutput().trimmed();
    };
    QTRY_COMPARE_WITH_TIMEOUT(handler(), QByteArray("vesh-agent.desktop"), 60'000);
    QProcess xdgOpen;
    xdgOpen.start("xdg-open", {callback});
    QTRY_VERIFY_WITH_TIMEOUT(xdgOpen.state() == QProcess::NotRunning, 60'000);
    QCOMPARE(xdgOpen.exitCode(), 0);  // the second vesh-agent forwarded and exited 0
    QVERIFY2(xdgOpen.readAllStandardError().contains("another Vesh Agent is running; exiting"), "no second start");
    QVERIFY(opened().contains(callback));  // through the recording xdg-open

    // The code was exchanged, the session kept in the keyring, the account fetched.
    QTRY_VERIFY_WITH_TIMEOUT(model.hasSession(), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(!storedSession().isEmpty(), 60'000);
    const QJsonObject session = QJsonDocument::fromJson(storedSession()).object();
    QVERIFY(session["access_token"].toString().startsWith("at-"));
    QTRY_VERIFY_WITH_TIMEOUT(model.account().has_value(), 60'000);
    QVERIFY(!model.isSigningIn());
    QCOMPARE(model.accountError(), QString());
    QStringList paths;
    for (const auto& entry : QJsonDocument::fromJson(get(QUrl(standin + "/_standin/log"))).array())
      paths << entry.toObject()["path"].toString();
    QVERIFY2(paths.contains("/auth/v1/token") && paths.contains("/v1/account"), qPrintable(paths.join(' ')));

    // The account pane shows the account, no longer the wait for the browser.
    model.setSettingsPane(vesh::app::SettingsPane::Account);
    model.setPage(vesh::app::DashboardPage::Settings);
    QVERIFY(shell.dashboard());
    QQuickItem* content = shell.dashboard()->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(content, "account-Email"), 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(findItem(findItem(content, "account-Email"), "settingsValue")->property("text").toString(),
                 QString("dev@example.com"), 60'000);
    QVERIFY(!findItem(content, "signingIn"));
    QVERIFY(!findItem(content, "signInButton"));
  }
};

class SignInTest : public QObject {
  Q_OBJECT
 private slots:
  // The road above, run by scripts/run.sh --standin; and what the script
  // itself owes: the one line about its stand-in, the program's own exit
  // status (0 after a normal quit), the stand-in gone afterwards.
  void signInUnderTheRunScriptsStandin() {
    ScriptRun run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESH_RUN_APP", QCoreApplication::applicationFilePath());
    env.insert("VESH_STANDIN_PORT", "0");
    run.setProcessEnvironment(env);
    run.start("bash", {QString(VESH_SOURCE_DIR) + "/scripts/run.sh", "--standin", "--", kRoad});
    QVERIFY(run.waitForStarted());
    QVERIFY(processEnded(run, 600'000));
    const QByteArray out = run.readAllStandardOutput();
    const QByteArray err = run.readAllStandardError();
    const QByteArray diagnosis = out + "\n--- stderr ---\n" + err;
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, diagnosis.constData());
    QVERIFY2(out.contains("PASS   : RoadTest::signInThroughTheBrowser()"), diagnosis.constData());

    QStringList lines;
    for (const QByteArray& line : out.split('\n'))
      if (line.startsWith("scripts/run.sh:")) lines << QString::fromUtf8(line);
    QCOMPARE(lines.size(), 1);
    static const QRegularExpression said(
        "^scripts/run\\.sh: the stand-in service listens on http://127\\.0\\.0\\.1:(\\d+); sign-in, account and "
        "speech go to it$");
    const auto match = said.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", match.captured(1).toUShort());
    QVERIFY2(!socket.waitForConnected(2000), "the stand-in still runs");
  }

  // A supervisor stops the script alone (SIGTERM to its process, not its
  // group): the real application quits with it, cleanly, and so does the
  // stand-in; the script ends with the application's status.
  void aTermToTheScriptStopsTheApplication() {
    ScriptRun run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESH_RUN_APP", QString(VESH_BIN_DIR) + "/vesh-agent");
    env.insert("VESH_STANDIN_PORT", "0");
    run.setProcessEnvironment(env);
    run.start("bash", {QString(VESH_SOURCE_DIR) + "/scripts/run.sh", "--standin"});
    QVERIFY(run.waitForStarted());

    QByteArray out;
    static const QRegularExpression port("listens on http://127\\.0\\.0\\.1:(\\d+);");
    QTRY_VERIFY_WITH_TIMEOUT((out += run.readAllStandardOutput(), port.match(QString::fromUtf8(out)).hasMatch()),
                             60'000);
    const quint16 standinPort = port.match(QString::fromUtf8(out)).captured(1).toUShort();

    // The application is the script's child; up once its instance socket is.
    const QString children =
        QString("/proc/%1/task/%1/children").arg(run.processId());
    qint64 app = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QFile list(children);
          if (!list.open(QIODevice::ReadOnly)) return false;
          for (const QByteArray& pid : list.readAll().split(' ')) {
            const QString exe = QFileInfo(QString("/proc/%1/exe").arg(QString::fromLatin1(pid.trimmed())))
                                    .symLinkTarget();
            if (QFileInfo(exe).fileName() == "vesh-agent") app = pid.trimmed().toLongLong();
          }
          return app > 0;
        }(),
        60'000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vesh-agent.sock"), 60'000);

    QCOMPARE(::kill(static_cast<pid_t>(run.processId()), SIGTERM), 0);
    QVERIFY(processEnded(run, 300'000));
    const QByteArray diagnosis = out + run.readAllStandardOutput() + "\n--- stderr ---\n" + run.readAllStandardError();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, diagnosis.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(::kill(static_cast<pid_t>(app), 0) != 0, "the application still runs", 300'000);

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", standinPort);
    QVERIFY2(!socket.waitForConnected(2000), "the stand-in still runs");
  }

  // Without a display the script says so before it builds anything.
  void noDisplayStopsBeforeTheBuild() {
    const QString bin = qEnvironmentVariable("VESH_TEST_DIR") + "/no-build-bin";
    QVERIFY(QDir().mkpath(bin));
    const QString marker = qEnvironmentVariable("VESH_TEST_DIR") + "/built";
    for (const char* tool : {"cmake", "ninja", "apt-get", "sudo"}) {
      QFile fake(bin + '/' + tool);
      QVERIFY(fake.open(QIODevice::WriteOnly));
      fake.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
      fake.close();
      QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("VESH_RUN_APP");
    env.insert("PATH", bin + ':' + env.value("PATH"));
    run.setProcessEnvironment(env);
    run.start("bash", {QString(VESH_SOURCE_DIR) + "/scripts/run.sh", "--standin"});
    QVERIFY(processEnded(run, 60'000));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(run.readAllStandardError().contains("no X11 display"));
    QVERIFY(!QFile::exists(marker));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QStringList arguments = QApplication::arguments();
  if (arguments.removeAll(kRoad) > 0) {
    RoadTest road;
    return QTest::qExec(&road, arguments);
  }
  SignInTest test;
  return QTest::qExec(&test, arguments);
}
#include "sign_in_test.moc"

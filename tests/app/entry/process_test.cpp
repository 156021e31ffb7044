// The real vesh-agent as a process: the login-item option, the single
// instance, an unusable event socket, and quitting while a hook waits.
#include "app/config.h"
#include "app/platform/keychain.h"
#include "core/hooks/bus.h"
#include "tests/app/hook_request.h"
#include "tests/app/process_end.h"
#include "tests/app/stalled_keyring.h"
#include "tests/app/x_search.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString program() { return QString(VESH_BIN_DIR) + "/vesh-agent"; }
QString hookProgram() { return QString(VESH_BIN_DIR) + "/veshagent-hook"; }
QString eventSocket() { return QString::fromStdString(vesh::bus::default_socket_path().native()); }
QString instanceSocket() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vesh-agent.sock"; }
QString autostartEntry() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/vesh-agent.desktop";
}

struct Run {
  int exitCode = -1;
  QByteArray out, err;
};

Run runToEnd(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program(), arguments);
  Run run;
  if (!process.waitForFinished(60'000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// Window ids of visible windows titled "Vesh Agent".
const QStringList kDashboards{"--onlyvisible", "--name", "^Vesh Agent$"};

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The application, started and stopped around one test.
class App {
 public:
  explicit App(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process_.setProcessEnvironment(env);
    process_.start(program(), {});
  }
  ~App() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();  // quits cleanly, so the next test finds no stale sockets
    if (!process_.waitForFinished(60'000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  // Waits until start-up has got as far as the event socket.
  bool started() {
    QElapsedTimer timer;
    timer.start();
    while (!err().contains("listening on ") && !err_.contains("the event socket did not start")) {
      if (timer.elapsed() > 60'000 || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(1000);
    }
    return true;
  }
  QProcess& process() { return process_; }
  QByteArray err() { return err_ += process_.readAllStandardError(); }

 private:
  QProcess process_;
  QByteArray err_;
};

void configureService() {
  QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vesh-agent/vesh-agent.conf", QSettings::IniFormat);
  settings.setValue("apiBaseURL", qEnvironmentVariable("VESH_TEST_STANDIN_URL"));
  settings.setValue("supabaseURL", qEnvironmentVariable("VESH_TEST_STANDIN_URL"));
  settings.setValue("supabaseKey", qEnvironmentVariable("VESH_TEST_STANDIN_KEY"));
}

QString settingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vesh-agent/vesh-agent.conf";
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QByteArray standin(const QString& path, const QByteArray& body = {}) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(qEnvironmentVariable("VESH_TEST_STANDIN_URL") + path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = body.isNull() ? network.get(request) : network.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return reply->readAll();
}

}  // namespace

class ProcessTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows run in order against one autostart folder.
  void loginItem_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("entryExists");
    QTest::newRow("status, none") << QStringList{"--login-item"} << QByteArray("login item: not registered\n") << 0 << false;
    QTest::newRow("on") << QStringList{"--login-item", "on"} << QByteArray("login item: enabled\n") << 0 << true;
    QTest::newRow("status word") << QStringList{"--login-item", "status"} << QByteArray("login item: enabled\n") << 0
                                 << true;
    QTest::newRow("other case changes nothing") << QStringList{"--login-item", "OFF"}
                                                << QByteArray("login item: enabled\n") << 0 << true;
    QTest::newRow("after other arguments") << QStringList{"veshagent://billing", "--login-item", "off"}
                                           << QByteArray("login item: not registered\n") << 0 << false;
    QTest::newRow("off again") << QStringList{"--login-item", "off"} << QByteArray("login item: not registered\n") << 0
                               << false;
  }
  void loginItem() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(int, exitCode);
    QFETCH(bool, entryExists);
    const Run run = runToEnd(arguments);
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(QFile::exists(autostartEntry()), entryExists);
    // Nothing else of the application started.
    QVERIFY(!QFile::exists(eventSocket()));
    QVERIFY(!QFile::exists(instanceSocket()));
  }

  void loginItemStatusesFromTheFile() {
    QVERIFY(QDir().mkpath(QFileInfo(autostartEntry()).absolutePath()));
    QFile entry(autostartEntry());
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=" + QFile::encodeName(program()) + "\nHidden=true\n");
    entry.close();
    Run run = runToEnd({"--login-item"});
    QCOMPARE(run.out, QByteArray("login item: disabled in the desktop's startup settings\n"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=/gone/vesh-agent\n");
    entry.close();
    run = runToEnd({"--login-item"});
    QCOMPARE(run.out, QByteArray("login item: not found\n"));
    QCOMPARE(run.exitCode, 0);
    QFile::remove(autostartEntry());
  }

  void loginItemError() {
    const QString folder = QFileInfo(autostartEntry()).absolutePath();
    QDir(folder).removeRecursively();
    QFile blocker(folder);  // a file where the folder belongs
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = runToEnd({"--login-item", "on"});
    QFile::remove(folder);
    QVERIFY2(run.out.startsWith("login item error: "), run.out.constData());
    QVERIFY(run.out.endsWith("\n") && run.out.count('\n') == 1);
    QCOMPARE(run.exitCode, 1);
  }

  // A second start forwards and exits 0; the first keeps its event socket and
  // shows its dashboard again. The option still works beside it.
  void secondStart() {
    App first;
    QVERIFY(first.started());
    QVERIFY(QFile::exists(eventSocket()));
    QVERIFY(eventSocket().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vesh-agent/"));
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Library"));
    QVERIFY(xsearch::waitForCount(kDashboards, 1));
    const ino_t socket = inodeOf(eventSocket());

    // Close the dashboard the way a user does: the window manager's Alt+F4.
    const QString window = xsearch::waitForFirst(kDashboards);
    QVERIFY(!window.isEmpty());
    QProcess::execute("xdotool", {"windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"});
    QVERIFY(xsearch::waitForCount(kDashboards, 0));
    QCOMPARE(first.process().state(), QProcess::Running);

    const Run second = runToEnd({});
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.err.contains("another Vesh Agent is running; exiting"), second.err.constData());
    QCOMPARE(second.out, QByteArray());
    QVERIFY(xsearch::waitForCount(kDashboards, 1));
    QCOMPARE(inodeOf(eventSocket()), socket);

    const Run status = runToEnd({"--login-item"});
    QCOMPARE(status.out, QByteArray("login item: not registered\n"));
    QCOMPARE(first.process().state(), QProcess::Running);
  }

  // Started with a stock desktop's soft descriptor limit, below the hard one,
  // the application runs with the hard one: room for a connection per
  // waiting hook.
  void raisesItsDescriptorLimit() {
    rlimit ours{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max == RLIM_INFINITY || ours.rlim_max <= 1024) QSKIP("the hard limit leaves nothing to raise");
    rlimit stock = ours;
    stock.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &stock), 0);
    App app;  // inherits the stock limit
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &ours), 0);
    QVERIFY(app.started());
    const QByteArray limits = fileBytes(QString("/proc/%1/limits").arg(app.process().processId()));
    const QList<QByteArray> row = limits.mid(limits.indexOf("Max open files")).split('\n')[0].simplified().split(' ');
    QVERIFY2(row.size() >= 5, limits.constData());
    QCOMPARE(row[3].toULongLong(), static_cast<qulonglong>(ours.rlim_max));
  }

  // Settings written by hand (JSON with blanks after colons and commas,
  // names beyond ASCII, rules beside the actions) stay byte for byte through
  // three starts, each of which records its build beside them; the values
  // read as JSON.
  void handWrittenSettingsSurviveStarts() {
    const QByteArray handWritten =
        "; written by hand\n[General]\n"
        "actions=[{\"id\": \"6f1c2b8e-3d4a-4b5c-9e7f-0a1b2c3d4e5f\", \"name\": \"Audit build, Prüfung ✓\", "
        "\"command\": \"make -j4\", \"directory\": \"/tmp\"}]\n"
        "allowRules=[ {\"tool\": \"Bash\", \"pattern\": \"npm test\"}, "
        "{\"tool\": \"Edit\", \"pattern\": \"src/**\"} ]\n";
    const QByteArray recorded = "lastLaunchedBuild=" + QByteArray::number(vesh::config::kBuildNumber) +
                                "\nlastLaunchedVersion=" + QByteArray(vesh::config::kVersion) + "\n";
    writeFile(settingsFile(), handWritten);
    for (int start = 1; start <= 3; ++start) {
      {
        App app;
        QVERIFY(app.started());
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(settingsFile()), handWritten + recorded, 30'000);
        app.process().terminate();
        QVERIFY(processEnded(app.process(), 60'000));
        QCOMPARE(app.process().exitCode(), 0);
        QVERIFY2(!app.err().contains("not JSON"), app.err().constData());
      }
      QCOMPARE(fileBytes(settingsFile()), handWritten + recorded);
      // The next start has a version to record again, as after an update.
      writeFile(settingsFile(), handWritten + QByteArray(recorded).replace(vesh::config::kVersion, "0.0.1"));
    }
    QFile::remove(settingsFile());
  }

  // The event socket cannot start: the error is shown, the application runs on.
  void unusableEventSocket() {
    QFile blocker(QDir::homePath() + "/not-a-folder");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VESHAGENT_SOCKET", blocker.fileName() + "/events.sock");
    App app(env);
    QVERIFY(app.started());
    QVERIFY2(app.err().contains("the event socket did not start: " + blocker.fileName().toUtf8() +
                                " is a file, not a folder: move it away"),
             app.err().constData());
    // Still the one instance, answering later starts (the dashboard itself is
    // the second start's test above).
    const Run second = runToEnd({});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(app.process().state(), QProcess::Running);
    app.process().terminate();
    QVERIFY(processEnded(app.process(), 60'000));
    QCOMPARE(app.process().exitCode(), 0);
  }

  // With the dashboard closed and another program's window in front, the
  // application is not active: a permission request posts its banner, and a
  // click on the banner brings the dashboard back.
  void bannerOnceTheDashboardIsClosed() {
    App app;
    QVERIFY(app.started());
    const QString dashboard = xsearch::waitForFirst(kDashboards);
    QVERIFY(!dashboard.isEmpty());
    QProcess::execute("xdotool", {"windowactivate", "--sync", dashboard, "key", "--clearmodifiers", "alt+F4"});
    QVERIFY(xsearch::waitForCount(kDashboards, 0));
    QProcess other;
    other.start("xmessage", {"-name", "vesh-other", "another program"});
    const QString otherWindow = xsearch::waitForFirst({"--onlyvisible", "--classname", "vesh-other"});
    QVERIFY(!otherWindow.isEmpty());
    QProcess::execute("xdotool", {"windowactivate", "--sync", otherWindow});
    QFile(qEnvironmentVariable("VESH_TEST_NOTIFY_LOG")).resize(0);

    support::Hook hook("banner-1", QDir::homePath(), "Bash", "make deploy");
    auto banners = [] {
      QList<QJsonObject> list;
      QFile log(qEnvironmentVariable("VESH_TEST_NOTIFY_LOG"));
      if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
          if (!line.trimmed().isEmpty()) list << QJsonDocument::fromJson(line).object();
      return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(banners().size(), 1, 30'000);
    const QJsonObject banner = banners()[0];
    QVERIFY2(banner["summary"].toString().endsWith(" needs permission"), qPrintable(banner["summary"].toString()));
    QCOMPARE(banner["body"].toString(), QString("Bash: make deploy"));
    QCOMPARE(banner["actions"].toArray().first().toString(), QString("default"));

    auto click = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.vesh.TestNotifications", "InvokeAction");
    click << static_cast<uint>(banner["id"].toInt()) << QString("default");
    QVERIFY(QDBusConnection::sessionBus().call(click).type() != QDBusMessage::ErrorMessage);
    QVERIFY(xsearch::waitForCount(kDashboards, 1));
    QCOMPARE(hook.finished(), false);  // still waits for its answer
    other.kill();
    other.waitForFinished();
  }

  // A keyring that holds every call unanswered holds neither the windows
  // back nor the quit; the account pane says why nobody is signed in.
  void silentKeyring() {
    support::StalledKeyring keyring;
    QVERIFY(keyring.stalled());
    App app;
    // The application's own short wait gave up (it says so once), not the
    // bus's limit for an unanswered call.
    QVERIFY(xsearch::waitForCount(kDashboards, 1, 60'000));
    QVERIFY(app.started());
    QCOMPARE(app.err().count("the keyring did not answer"), 1);
    app.process().terminate();
    QVERIFY(processEnded(app.process(), 60'000));
    QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process().exitCode(), 0);
  }

  // Quit while a hook waits for its answer and a spoken line is being
  // rendered: exit 0, no sanitizer report; the hook ends quietly with 0.
  void quitWhileBusy() {
    configureService();
    // A signed-in user, so the permission request's line goes to be rendered;
    // the service holds the render until released.
    const QJsonObject tokens = QJsonDocument::fromJson(standin("/_standin/session", "{}")).object();
    QJsonObject session = tokens;
    session["token_type"] = "bearer";
    {
      vesh::platform::Keychain keychain("vesh-agent");
      keychain.saveSession(QJsonDocument(session).toJson(QJsonDocument::Compact));
      keychain.waitForIdle();
    }
    standin("/_standin/script", "{\"endpoint\": \"/v1/speak\", \"answers\": [{\"hold\": \"render\"}]}");

    App app;
    QVERIFY(app.started());
    QVERIFY(QFile::exists(eventSocket()));
    QProcess hook;
    hook.start(hookProgram(), {"claude-code"});
    hook.write("{\"hook_event_name\":\"PermissionRequest\",\"session_id\":\"s1\",\"cwd\":\"" + QFile::encodeName(QDir::homePath()) +
               "\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"npm test\"}}");
    hook.closeWriteChannel();
    auto speakRequests = [] {
      int n = 0;
      for (const auto& entry : QJsonDocument::fromJson(standin("/_standin/log")).array())
        n += entry.toObject()["path"].toString() == "/v1/speak";
      return n;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(speakRequests() == 1, (standin("/_standin/log") + app.err()).constData(), 60'000);
    QCOMPARE(hook.state(), QProcess::Running);  // still waiting for the answer

    app.process().terminate();
    QVERIFY(processEnded(app.process(), 60'000));
    const QByteArray err = app.err();
    QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process().exitCode(), 0);
    QVERIFY2(!err.contains("Sanitizer") && !err.contains("runtime error"), err.constData());
    QVERIFY(processEnded(hook, 60'000));
    QCOMPARE(hook.exitCode(), 0);
    QCOMPARE(hook.readAllStandardOutput(), QByteArray());
    standin("/_standin/release", "{\"name\": \"render\"}");
  }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"

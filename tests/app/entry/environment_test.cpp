// What the programs we start see of the Qt settings the application makes for
// itself: the environment the user started it with. Checked on the real
// application (the xdg-mime it runs for its URL handler at start) and, in a
// child of this test that takes the entry's own steps, on the terminal and
// xdg-open through the recording fakes.
#include "app/platform/desktop.h"
#include "app/platform/terminal_launcher.h"
#include "app/shell/startup.h"
#include "tests/app/launcher/support.h"
#include "tests/app/process_end.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr char kLaunch[] = "--launch";

QString scratch() { return qEnvironmentVariable("VESH_TEST_DIR"); }

// The user's environment for one row: `set` as NAME=VALUE, every other QT_
// variable taken away.
QProcessEnvironment userEnvironment(const QStringList& set) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& name : env.keys())
    if (name.startsWith(u"QT_")) env.remove(name);
  for (const QString& variable : set) env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
  // Fakes first: the terminal, claude, and an xdg-mime that records what it saw.
  env.insert("PATH", scratch() + "/env-bin:" LAUNCHER_TEST_DIR "/fake-bin:" + env.value("PATH"));
  return env;
}

// The blocks of a recording fake's log, by kind.
QList<launcher_test::Record> recorded(const QString& log, const QString& kind) {
  QList<launcher_test::Record> out;
  for (const auto& record : launcher_test::records(log))
    if (record.kind == kind) out << record;
  return out;
}

}  // namespace

class EnvironmentTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs an X display: the application asks Qt for X11 there");
    QVERIFY(QDir().mkpath(scratch() + "/env-bin"));
    QFile xdgMime(scratch() + "/env-bin/xdg-mime");
    QVERIFY(xdgMime.open(QIODevice::WriteOnly));
    xdgMime.write("#!/bin/sh\n"
                  "{ echo xdg-mime; env | grep '^QT_' | sed 's/^/env /'; echo end; }"
                  " >>\"$VESH_TEST_DIR/xdg-mime.log\"\n"
                  "exec /usr/bin/xdg-mime \"$@\"\n");
    xdgMime.close();
    QVERIFY(xdgMime.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  void launchedProgramsSeeTheUsersEnvironment_data() {
    QTest::addColumn<QStringList>("user");
    QTest::newRow("neither set") << QStringList{};
    QTest::newRow("both set") << QStringList{"QT_QPA_PLATFORM=xcb", "QT_XCB_NO_MITSHM=0"};
    QTest::newRow("platform set empty") << QStringList{"QT_QPA_PLATFORM="};
    QTest::newRow("set empty, others kept") << QStringList{"QT_XCB_NO_MITSHM=", "QT_SCALE_FACTOR=1"};
  }
  void launchedProgramsSeeTheUsersEnvironment() {
    QFETCH(QStringList, user);
    const QProcessEnvironment env = userEnvironment(user);
    user.sort();
    const auto seen = [](QStringList list) {
      list.sort();
      return list;
    };

    // The real application: at start it registers its URL handler with xdg-mime.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/applications/vesh-agent.desktop");
    const qsizetype mimeCalls = recorded("xdg-mime.log", "xdg-mime").size();
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VESH_BIN_DIR "/vesh-agent"), {});
    QTRY_VERIFY_WITH_TIMEOUT(recorded("xdg-mime.log", "xdg-mime").size() > mimeCalls, 60'000);
    QCOMPARE(seen(recorded("xdg-mime.log", "xdg-mime").at(mimeCalls).env), user);
    app.terminate();
    QVERIFY(processEnded(app, 60'000));
    QCOMPARE(app.exitCode(), 0);

    // The terminal and xdg-open, started after the entry's steps.
    const qsizetype terminals = recorded("terminal.log", "terminal").size();
    const qsizetype opens = recorded("open-env.log", "xdg-open").size();
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(QCoreApplication::applicationFilePath(), {kLaunch, QDir::homePath()});
    QVERIFY(processEnded(launcher, 60'000));
    QCOMPARE(launcher.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorded("terminal.log", "terminal").size(), terminals + 1, 60'000);
    QCOMPARE(recorded("terminal.log", "terminal").back().args.mid(1), QStringList({"claude", "--resume", "env-1"}));
    QCOMPARE(seen(recorded("terminal.log", "terminal").back().env), user);
    QTRY_COMPARE_WITH_TIMEOUT(recorded("open-env.log", "xdg-open").size(), opens + 1, 60'000);
    QCOMPARE(seen(recorded("open-env.log", "xdg-open").back().env), user);
  }
};

// As the entry: Qt on X11 without shared memory, then a terminal and the browser.
int launch(int argc, char** argv, const QString& folder) {
  vesh::shell::choosePlatform();
  QApplication app(argc, argv);
  vesh::shell::restoreUserEnvironment();
  if (QGuiApplication::platformName() != u"xcb") return 2;
  if (!vesh::platform::TerminalLauncher::resume(vesh::platform::TerminalLauncher::Agent::ClaudeCode, "env-1", folder))
    return 3;
  return vesh::platform::openUrl(QUrl("https://example.com/env")) ? 0 : 4;
}

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], kLaunch) == 0) return launch(argc, argv, QString::fromLocal8Bit(argv[i + 1]));
  QCoreApplication app(argc, argv);
  EnvironmentTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "environment_test.moc"

// Focus under openbox: the window of an agent's ancestor is raised (up to 12
// parents up), a "claude" process beats an earlier "node", a running
// terminal's window comes next, and otherwise a terminal opens at the folder.
// Hosts are real windows (window_host) with a sleeping "claude" or "node"
// below them; the active window is read back with xdotool.
#include "app/platform/process_table.h"
#include "app/platform/terminal_launcher.h"
#include "support.h"

#include <QProcess>
#include <QTest>

#include <signal.h>

using namespace vesh::platform;
using namespace launcher_test;
using processes::Pid;
namespace TL = vesh::platform::TerminalLauncher;

namespace {

// A window_host process, ended with everything its child started.
class Host {
 public:
  Host(const QString& program, const QStringList& args) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, args);
  }
  ~Host() {
    if (child_ > 0) ::kill(-child_, SIGKILL);
    process_.kill();
    process_.waitForFinished();
  }
  // Reads "window <id>" and, when a child was asked for, "child <pid>".
  bool ready(bool withChild) {
    while (!window_ || (withChild && !child_)) {
      if (!process_.canReadLine() && !process_.waitForReadyRead(60'000)) return false;
      while (process_.canReadLine()) {
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() != 2) continue;
        if (words[0] == "window") window_ = words[1].toULongLong();
        if (words[0] == "child") child_ = words[1].toInt();
      }
    }
    return true;
  }
  quint64 window() const { return window_; }

 private:
  QProcess process_;
  quint64 window_ = 0;
  Pid child_ = 0;
};

QString xdotool(const QStringList& args) {
  QProcess run;
  run.start("xdotool", args);
  run.waitForFinished(60'000);
  return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

quint64 activeWindow() { return xdotool({"getactivewindow"}).toULongLong(); }

quint64 bringForward(quint64 window) {
  xdotool({"windowactivate", QString::number(window)});
  return activeWindow();
}

// The process named `name` working in folder, or 0.
Pid agentIn(const QString& name, const QString& folder) {
  const auto& live = processes::live();
  for (const Pid pid : live.pids()) {
    if (live.cwd(pid) == folder && live.name(pid) == name) return pid;
  }
  return 0;
}
bool agentRuns(const QString& name, const QString& folder) { return agentIn(name, folder) != 0; }

// A host window whose child is `program 1000`, `shells` shells below it.
QStringList hostArgs(const QString& folder, int shells, const QString& program) {
  return {"--cwd", folder, "--", LAUNCHER_TEST_DIR "/chain.sh", QString::number(shells), program, "1000"};
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { putFakesFirstOnPath(); }

  // The agent's parent chain: a host 1 or 12 parents up is raised; 13 up
  // is too far, so a terminal opens at the folder and nothing is raised.
  void hostThroughAncestors_data() {
    QTest::addColumn<int>("shells");
    QTest::addColumn<bool>("found");
    QTest::newRow("parent") << 0 << true;
    QTest::newRow("twelfth parent") << 11 << true;
    QTest::newRow("thirteenth parent") << 12 << false;
  }
  void hostThroughAncestors() {
    QFETCH(int, shells);
    QFETCH(bool, found);
    const QString folder = makeFolder(QStringLiteral("host's %1").arg(shells));
    Host host(WINDOW_HOST, hostArgs(folder, shells, agentProgram("claude")));
    QVERIFY(host.ready(true));
    QTRY_VERIFY_WITH_TIMEOUT(agentRuns("claude", folder), 60'000);
    Host other(WINDOW_HOST, {});
    QVERIFY(other.ready(false));
    QTRY_COMPARE_WITH_TIMEOUT(bringForward(other.window()), other.window(), 60'000);

    const qsizetype terminals = records("terminal.log").size();
    TL::focus(folder + "/");
    if (found) {
      QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), host.window(), 60'000);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(records("terminal.log").size(), terminals + 1, 60'000);
      QCOMPARE(records("terminal.log").back().cwd, folder);
      QCOMPARE(activeWindow(), other.window());
    }
  }

  // "node" started first, "claude" second, both in the folder: claude's host.
  void claudeBeatsAnEarlierNode() {
    const QString folder = makeFolder("both");
    Host nodeHost(WINDOW_HOST, hostArgs(folder, 0, agentProgram("node")));
    QVERIFY(nodeHost.ready(true));
    QTRY_VERIFY_WITH_TIMEOUT(agentRuns("node", folder), 60'000);
    Host claudeHost(WINDOW_HOST, hostArgs(folder, 0, agentProgram("claude")));
    QVERIFY(claudeHost.ready(true));
    QTRY_VERIFY_WITH_TIMEOUT(agentRuns("claude", folder), 60'000);
    Host other(WINDOW_HOST, {});
    QVERIFY(other.ready(false));
    QTRY_COMPARE_WITH_TIMEOUT(bringForward(other.window()), other.window(), 60'000);

    TL::focus(folder);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), claudeHost.window(), 60'000);

    // With claude gone, node's host is the one.
    QTRY_COMPARE_WITH_TIMEOUT(bringForward(other.window()), other.window(), 60'000);
    const Pid claude = agentIn("claude", folder);
    QVERIFY(claude > 0);
    QVERIFY(::kill(claude, SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!agentRuns("claude", folder), 60'000);
    TL::focus(folder);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), nodeHost.window(), 60'000);
  }

  // No agent in the folder: a running terminal's window is raised, also for
  // an empty folder.
  void runningTerminalIsRaised() {
    const QString folder = makeFolder("no agent here");
    const QString xterm = scratch() + "/terminals/xterm";
    QDir().mkpath(scratch() + "/terminals");
    QVERIFY(QFile::link(WINDOW_HOST, xterm));
    Host terminal(xterm, {});
    QVERIFY(terminal.ready(false));
    Host other(WINDOW_HOST, {});
    QVERIFY(other.ready(false));

    for (const QString& cwd : {folder, QString()}) {
      QTRY_COMPARE_WITH_TIMEOUT(bringForward(other.window()), other.window(), 60'000);
      TL::focus(cwd);
      QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), terminal.window(), 60'000);
    }
  }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"

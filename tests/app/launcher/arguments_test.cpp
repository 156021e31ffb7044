// The launcher's pure parts (stat lines, folders, the ancestor walk over a
// made-up process table, the terminals' argument tables, session ids), the
// scan of the real /proc, and resume and focus without X11: every terminal is
// the recording xterm, which runs its command as xterm does.
#include "app/platform/process_table.h"
#include "app/platform/terminal_launcher.h"
#include "support.h"

#include <QProcess>
#include <QSet>
#include <QTest>

using namespace vesh::platform;
using namespace launcher_test;
using processes::Pid;
namespace TL = vesh::platform::TerminalLauncher;

namespace {

// One row of the test process table: pid, parent pid, process name and working folder. An empty
// cwd makes Table report no folder.
struct Proc {
  Pid pid;
  Pid parent;
  QString name;
  QString cwd;
};

// A process table in a fixed order.
class Table final : public processes::Source {
 public:
  // Answers the processes::Source queries from rows kept in the given order, so pids() lists them
  // in that order and hostProcess sees the table order some cases rely on.
  explicit Table(QList<Proc> rows) : rows_(std::move(rows)) {}
  QList<Pid> pids() const override {
    QList<Pid> out;
    for (const Proc& row : rows_) out.append(row.pid);
    return out;
  }
  // An unknown pid or an empty cwd gives no folder; otherwise the row's folder comes back after
  // normalizedFolder.
  std::optional<QString> cwd(Pid pid) const override {
    const Proc* row = find(pid);
    if (!row || row->cwd.isEmpty()) return std::nullopt;
    return processes::normalizedFolder(row->cwd);
  }
  // An unknown pid gets an empty name.
  QString name(Pid pid) const override {
    const Proc* row = find(pid);
    return row ? row->name : QString();
  }
  // An unknown pid gives no parent, which is how the "a parent that has gone" case stops the walk.
  std::optional<Pid> parent(Pid pid) const override {
    const Proc* row = find(pid);
    if (!row) return std::nullopt;
    return row->parent;
  }

 private:
  // Linear search that returns the first matching row; a duplicated row, such as host 900 appended
  // by several chains, resolves to its first copy.
  const Proc* find(Pid pid) const {
    for (const Proc& row : rows_) {
      if (row.pid == pid) return &row;
    }
    return nullptr;
  }
  QList<Proc> rows_;
};

// An agent process `depth` parents below host: agent, then depth - 1 shells,
// then host (whose parent is init).
QList<Proc> chain(Pid agent, const QString& name, const QString& cwd, int depth, Pid host) {
  // chain(100, "claude", f, 3, 900) gives 100→101, then sh 101→102, then sh 102→900, then editor
  // 900→1, so the host is the agent's third parent.
  QList<Proc> rows;
  // With depth 1 the agent's parent is the host directly.
  rows.append({agent, depth == 1 ? host : agent + 1, name, cwd});
  for (int level = 1; level < depth; ++level)
    rows.append({agent + level, level + 1 == depth ? host : agent + level + 1, "sh", cwd});
  // The host's own folder differs from the agent's, so a match has to come from the agent's
  // folder.
  rows.append({host, 1, "editor", "/home/u"});
  return rows;
}

// The resume command used by the argument tables; each of its parts must come through as a
// separate argument.
const QStringList kCommand{"claude", "--resume", "abc"};

}  // namespace

class ArgumentsTest : public QObject {
  Q_OBJECT
 private slots:
  // Puts the recording terminals first on PATH before any test runs; the preferred-terminal,
  // resume and focus tests depend on this.
  void initTestCase() { putFakesFirstOnPath(); }

  void parentFromStat_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("parent");  // -1: none
    // The parent is the field after the state letter, which follows the last ')'. Searching from
    // the last one keeps names that contain ')' or digits from shifting the fields.
    QTest::newRow("plain") << QByteArray("1234 (bash) S 987 1234 1234 34816 0\n") << 987;
    QTest::newRow("name with spaces") << QByteArray("77 (Web Content) R 12 77 77 0 -1") << 12;
    QTest::newRow("name with ')' and digits") << QByteArray("8 (x) 5 6) S 4321 8 8 0") << 4321;
    QTest::newRow("name with '(' ')' pairs") << QByteArray("9 ((sd-pam)) S 1 9 9 0") << 1;
    QTest::newRow("parent 0") << QByteArray("2 (kthreadd) S 0 0 0 0") << 0;
    // Malformed lines give no parent, which the row records as -1.
    QTest::newRow("no ')'") << QByteArray("9 (broken S 1 2 3") << -1;
    QTest::newRow("cut after the state") << QByteArray("9 (x) S") << -1;
    QTest::newRow("parent not a number") << QByteArray("9 (x) S 1x 2") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
  }
  void parentFromStat() {
    QFETCH(QByteArray, line);
    QFETCH(int, parent);
    const auto got = processes::parentFromStat(line);
    QCOMPARE(got.value_or(-1), parent);
  }

  void normalizedFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("normalized");
    // Trailing slashes and . and .. parts are removed, the root stays /, and an empty folder stays
    // empty.
    QTest::newRow("trailing slash") << "/w/app/" << "/w/app";
    QTest::newRow("dot") << "/w/./app" << "/w/app";
    QTest::newRow("dot dot") << "/w/x/../app" << "/w/app";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("empty") << "" << "";
  }
  void normalizedFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, normalized);
    QCOMPARE(processes::normalizedFolder(folder), normalized);
  }

  // hostProcess and the ancestor walk over made-up tables.
  void ancestorWalk() {
    struct Case {
      const char* name;
      QList<Proc> table;
      QSet<Pid> windows;
      QString folder;
      std::optional<Pid> host;
    };
    // Chain depth 12 is found and depth 13 is not, so the walk climbs at most twelve parents. A
    // claude or codex agent beats node whatever the table order. A node agent counts only when no
    // claude agent has a window-owning host, and among equal agents the first in table order wins.
    const QList<Case> cases{
        {"parent owns a window", chain(100, "claude", "/w/app", 1, 900), {900}, "/w/app", 900},
        {"twelfth parent", chain(100, "claude", "/w/app", 12, 900), {900}, "/w/app", 900},
        {"thirteenth parent is too far", chain(100, "claude", "/w/app", 13, 900), {900}, "/w/app", std::nullopt},
        {"nearest owner wins", chain(100, "codex", "/w/app", 3, 900), {900, 101, 102}, "/w/app", 101},
        {"claude beats an earlier node",
         chain(100, "node", "/w/app", 1, 800) + chain(200, "claude", "/w/app", 1, 900),
         {800, 900},
         "/w/app",
         900},
        {"codex beats an earlier node",
         chain(100, "node", "/w/app", 2, 800) + chain(200, "codex", "/w/app", 2, 900),
         {800, 900},
         "/w/app",
         900},
        {"node when no claude has a host",
         chain(100, "claude", "/w/app", 1, 900) + chain(200, "node", "/w/app", 1, 800),
         {800},
         "/w/app",
         800},
        {"first claude in table order",
         chain(100, "claude", "/w/app", 1, 800) + chain(200, "claude", "/w/app", 1, 900),
         {800, 900},
         "/w/app",
         800},
        {"another folder", chain(100, "claude", "/w/app2", 1, 900), {900}, "/w/app", std::nullopt},
        {"a parent folder", chain(100, "claude", "/w/app/src", 1, 900), {900}, "/w/app", std::nullopt},
        {"folder given with a slash and dots", chain(100, "claude", "/w/app", 1, 900), {900}, "/w/./app/", 900},
        {"other names",
         chain(100, "nodejs", "/w/app", 1, 900) + chain(200, "claude-x", "/w/app", 1, 900) +
             chain(300, "Claude", "/w/app", 1, 900),
         {900},
         "/w/app",
         std::nullopt},
        {"the agent's own window does not count", chain(100, "claude", "/w/app", 1, 900), {100}, "/w/app",
         std::nullopt},
        {"init ends the walk", {{100, 1, "claude", "/w/app"}}, {1}, "/w/app", std::nullopt},
        {"parent 0 ends the walk", {{100, 0, "claude", "/w/app"}}, {0}, "/w/app", std::nullopt},
        {"a parent that has gone ends the walk", {{100, 101, "claude", "/w/app"}, {900, 1, "editor", "/"}}, {900},
         "/w/app", std::nullopt},
        {"unreadable folder", {{100, 900, "claude", ""}, {900, 1, "editor", "/"}}, {900}, "/w/app", std::nullopt},
        {"empty folder", chain(100, "claude", "", 1, 900), {900}, "", std::nullopt},
    };
    // Names must match exactly, so nodejs, claude-x and Claude are rejected. The folder must equal
    // the asked one after normalization; a folder below it does not match. The agent's own window
    // never counts, and pid 1, pid 0 or a missing parent stop the walk.
    for (const Case& c : cases) {
      const Table table(c.table);
      const auto host = processes::hostProcess(table, c.folder, [&](Pid pid) { return c.windows.contains(pid); });
      QVERIFY2(host == c.host, c.name);
    }
  }

  // The real /proc: a folder with a trailing slash matches, one reached
  // through a link does not, a name with ')' keeps its parent, and the
  // starting process is never its own host.
  void liveScan() {
    // Makes a real folder and a symlink to it. The live source reports the real folder, so asking
    // by the link finds nothing.
    const QString folder = makeFolder("live/real");
    const QString link = scratch() + "/work/live/link";
    QVERIFY(QFile::link(folder, link));
    const Pid self = Pid(QCoreApplication::applicationPid());
    // Treats this test process as the only window owner, so any host found must be the test
    // itself, which is the agent's parent.
    auto ownedBySelf = [&](Pid pid) { return pid == self; };

    // The second name contains both ')' and '(', which tests the stat parse on real /proc data.
    for (const QString name : {"claude", "a) b (c"}) {
      QProcess agent;
      agent.setWorkingDirectory(folder);
      agent.start(agentProgram(name), {"1000"});
      QVERIFY(agent.waitForStarted());
      const Pid pid = Pid(agent.processId());
      // QTRY polls for up to 60 s because /proc may not show the given name right after start.
      QTRY_COMPARE_WITH_TIMEOUT(processes::live().name(pid), name, 60'000);
      QCOMPARE(processes::live().parent(pid), std::optional<Pid>(self));
      QCOMPARE(processes::live().cwd(pid), std::optional<QString>(folder));
      if (name == u"claude") {
        // A trailing slash on the folder still matches and the link path does not. When only the
        // agent owns a window there is no host, since the agent cannot host itself.
        QCOMPARE(processes::hostProcess(processes::live(), folder + "/", ownedBySelf), std::optional<Pid>(self));
        QCOMPARE(processes::hostProcess(processes::live(), link, ownedBySelf), std::nullopt);
        QCOMPARE(processes::hostProcess(processes::live(), folder, [&](Pid p) { return p == pid; }), std::nullopt);
      }
      QVERIFY(processes::live().pids().contains(pid));
      // Each agent is killed and reaped, so none outlives its iteration.
      agent.kill();
      agent.waitForFinished();
    }
  }

  void sessionIds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    // In these rows an accepted id starts with an ASCII letter or digit and holds only ASCII
    // letters, digits, '.', '_' and '-'. The refused rows cover leading punctuation, shell
    // characters, slashes, line feeds and non-ASCII letters and digits.
    QTest::newRow("uuid") << "0f3c2a1e-7d4b-4c8e-9a2f-1b2c3d4e5f60" << true;
    QTest::newRow("dots and underscores") << "a.b_c-D9" << true;
    QTest::newRow("one character") << "7" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading dash") << "-rf" << false;
    QTest::newRow("an option") << "--help" << false;
    QTest::newRow("leading dot") << ".hidden" << false;
    QTest::newRow("leading underscore") << "_x" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("semicolon") << "a;touch x" << false;
    QTest::newRow("quote") << "a'b" << false;
    QTest::newRow("substitution") << "a$(id)" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("non-ASCII letter") << "é1" << false;
    QTest::newRow("non-ASCII digit") << "a\u0663" << false;
  }
  void sessionIds() {
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QCOMPARE(TL::isSessionId(id), accepted);
    // resumeCommand refuses exactly what isSessionId refuses, for both agents, and an accepted id
    // goes through as the single last argument.
    const auto claude = TL::resumeCommand(TL::Agent::ClaudeCode, id);
    const auto codex = TL::resumeCommand(TL::Agent::Codex, id);
    QCOMPARE(claude.has_value(), accepted);
    QCOMPARE(codex.has_value(), accepted);
    if (accepted) {
      QCOMPARE(*claude, (QStringList{"claude", "--resume", id}));
      QCOMPARE(*codex, (QStringList{"codex", "resume", id}));
    }
  }

  // Each terminal's arguments as its manual page gives them: with a command
  // (resume) and without (a terminal opened at the folder).
  void terminalTable_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("withCommand");
    QTest::addColumn<QStringList>("folderOnly");
    // The folder contains a quote, to show it passes as one argument without any quoting added.
    const QString f = "/w/it's";
    const QStringList c = kCommand;
    QTest::newRow("gnome-terminal") << "gnome-terminal" << QStringList{"--working-directory=" + f, "--"} + c
                                    << QStringList{"--working-directory=" + f};
    QTest::newRow("konsole") << "konsole" << QStringList{"--workdir", f, "-e"} + c << QStringList{"--workdir", f};
    QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{"--working-directory=" + f, "-x"} + c
                                    << QStringList{"--working-directory=" + f};
    // kitty and xterm get no folder option, so with no command their argument list is empty.
    QTest::newRow("kitty") << "kitty" << c << QStringList{};
    QTest::newRow("alacritty") << "alacritty" << QStringList{"--working-directory", f, "-e"} + c
                               << QStringList{"--working-directory", f};
    QTest::newRow("wezterm") << "wezterm" << QStringList{"start", "--cwd", f, "--"} + c
                             << QStringList{"start", "--cwd", f};
    QTest::newRow("ghostty") << "ghostty" << QStringList{"--working-directory=" + f, "-e"} + c
                             << QStringList{"--working-directory=" + f};
    QTest::newRow("xterm") << "xterm" << QStringList{"-e"} + c << QStringList{};
  }
  void terminalTable() {
    QFETCH(QString, executable);
    QFETCH(QStringList, withCommand);
    QFETCH(QStringList, folderOnly);
    const auto& table = TL::terminals();
    // Looks the terminal up by its executable name; a row whose name is missing from the table
    // fails here.
    const auto it = std::find_if(table.begin(), table.end(), [&](auto& t) { return t.executable == executable; });
    QVERIFY(it != table.end());
    // An empty command gives the folder-only form, with no separator such as -- or -e left over.
    QCOMPARE(TL::arguments(*it, "/w/it's", kCommand), withCommand);
    QCOMPARE(TL::arguments(*it, "/w/it's", {}), folderOnly);
  }

  void tableOrder() {
    QStringList order;
    // The order matters: with no alternative on PATH the first present terminal in this order is
    // chosen, so konsole beats xterm.
    for (const auto& terminal : TL::terminals()) order.append(terminal.executable);
    QCOMPARE(order, (QStringList{"gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "wezterm",
                                 "ghostty", "xterm"}));
  }

  // What x-terminal-emulator resolves to picks the arguments; an unknown
  // one gets only the "-e" form and the folder as its working folder.
  void alternatives_data() {
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("args");
    const QString f = "/w/app";
    QTest::newRow("gnome wrapper") << "gnome-terminal.wrapper" << "gnome-terminal"
                                   << QStringList{"--working-directory=" + f, "--"} + kCommand;
    QTest::newRow("xfce wrapper") << "xfce4-terminal.wrapper" << "xfce4-terminal"
                                  << QStringList{"--working-directory=" + f, "-x"} + kCommand;
    QTest::newRow("konsole") << "konsole" << "konsole" << QStringList{"--workdir", f, "-e"} + kCommand;
    QTest::newRow("lxterm") << "lxterm" << "xterm" << QStringList{"-e"} + kCommand;
    QTest::newRow("koi8rxterm") << "koi8rxterm" << "xterm" << QStringList{"-e"} + kCommand;
    QTest::newRow("unknown") << "terminator" << "x-terminal-emulator" << QStringList{"-e"} + kCommand;
  }
  void alternatives() {
    QFETCH(QString, resolved);
    QFETCH(QString, executable);
    QFETCH(QStringList, args);
    // Wrapper names map to the terminal they wrap, lxterm and koi8rxterm map to xterm, and
    // anything unknown keeps x-terminal-emulator with only -e and the command.
    const TL::Terminal terminal = TL::forAlternative(resolved);
    QCOMPARE(terminal.executable, executable);
    QCOMPARE(TL::arguments(terminal, "/w/app", kCommand), args);
  }

  // x-terminal-emulator comes first and stands for what it links to.
  void preferredTerminalFollowsTheAlternative() {
    // With the PATH set in initTestCase, x-terminal-emulator leads to the recording xterm, and
    // program is that file's canonical path.
    const auto terminal = TL::preferredTerminal();
    QVERIFY(terminal);
    QCOMPARE(terminal->terminal.executable, "xterm");
    QCOMPARE(terminal->program, QFileInfo(LAUNCHER_TEST_DIR "/fake-bin/xterm").canonicalFilePath());
  }

  // Which terminal is chosen from what PATH holds: x-terminal-emulator first,
  // as what it resolves to; a wrapper gives way to the terminal it wraps.
  // "name" is a copy of the recording terminal, "name>target" a link.
  void preferredTerminal_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("program");
    // The alternative comes first: even with gnome-terminal present, a link to xterm picks xterm,
    // and program names the resolved file.
    QTest::newRow("alternative before the table")
        << QStringList{"gnome-terminal", "xterm", "x-terminal-emulator>xterm"} << "xterm" << "xterm";
    // Links are followed through more than one hop.
    QTest::newRow("alternative through two links")
        << QStringList{"konsole", "x-terminal-emulator>alt", "alt>konsole"} << "konsole" << "konsole";
    QTest::newRow("a wrapper gives way")
        << QStringList{"gnome-terminal", "gnome-terminal.wrapper", "x-terminal-emulator>gnome-terminal.wrapper"}
        << "gnome-terminal" << "gnome-terminal";
    // An unknown target keeps x-terminal-emulator as both the executable and the program.
    QTest::newRow("unknown alternative")
        << QStringList{"xterm", "terminator", "x-terminal-emulator>terminator"} << "x-terminal-emulator"
        << "x-terminal-emulator";
    QTest::newRow("no alternative: table order") << QStringList{"xterm", "konsole"} << "konsole" << "konsole";
    QTest::newRow("nothing") << QStringList{} << "" << "";
  }
  void preferredTerminal() {
    QFETCH(QStringList, files);
    QFETCH(QString, executable);
    QFETCH(QString, program);
    // No ":" in the folder: it goes on PATH.
    const QString tag = QString(QTest::currentDataTag()).replace(u':', u'_');
    const QString dir = makeFolder("path " + tag);
    for (const QString& file : files) {
      // A link target is a bare name, so it resolves inside the same folder.
      const QStringList parts = file.split('>');
      const QString path = dir + "/" + parts[0];
      const QString fake = LAUNCHER_TEST_DIR "/fake-bin/xterm";
      QVERIFY(parts.size() == 2 ? QFile::link(parts[1], path) : QFile::copy(fake, path));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH holds only this case's folder during the call and is restored before any comparison, so
    // a failing comparison cannot leave PATH changed for later tests.
    qputenv("PATH", dir.toUtf8());
    const auto chosen = TL::preferredTerminal();
    qputenv("PATH", path);
    // A result exists exactly when a terminal is expected, so the "nothing" row gives none.
    QCOMPARE(chosen.has_value(), !executable.isEmpty());
    if (chosen) {
      QCOMPARE(chosen->terminal.executable, executable);
      QCOMPARE(chosen->program, dir + "/" + program);
    }
  }

  // Resume through the recording terminal: the agent runs with the folder as
  // its working folder and the id as one argument, and nothing in the folder
  // runs as shell code.
  void resumeRunsNoShell_data() {
    QTest::addColumn<int>("agent");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("id");
    const auto claude = int(TL::Agent::ClaudeCode);
    const auto codex = int(TL::Agent::Codex);
    // The folder names carry quotes, spaces, substitutions, backquotes and backslashes; any of
    // them run as shell code would create $HOME/pwned.
    QTest::newRow("single quote") << claude << "it's" << "0f3c2a1e-7d4b-4c8e-9a2f-1b2c3d4e5f60";
    QTest::newRow("double quote") << codex << "say \"hi\"" << "S";
    QTest::newRow("space") << claude << "two words" << "a.b_c-1";
    QTest::newRow("command substitution") << codex << "$(touch $HOME/pwned)" << "abc";
    QTest::newRow("quote breaking out") << claude << "x'; touch $HOME/pwned; '" << "abc";
    QTest::newRow("backquote and backslash") << claude << "a`touch $HOME/pwned`\\b" << "abc";
  }
  void resumeRunsNoShell() {
    QFETCH(int, agent);
    QFETCH(QString, folder);
    QFETCH(QString, id);
    const QString path = makeFolder(folder);
    QVERIFY(!path.isEmpty());
    // Counts the log records before the call and then waits up to 60 s for exactly one more,
    // because the terminal and agent run asynchronously.
    const qsizetype before = records("agent.log").size();
    QVERIFY(TL::resume(TL::Agent(agent), id, path));
    QTRY_COMPARE_WITH_TIMEOUT(records("agent.log").size(), before + 1, 60'000);
    // The agent sees the folder as its working folder and the id as one argument after resume or
    // --resume.
    const Record ran = records("agent.log").back();
    const bool codex = TL::Agent(agent) == TL::Agent::Codex;
    QCOMPARE(ran.kind, codex ? "codex" : "claude");
    QCOMPARE(ran.cwd, path);
    QCOMPARE(ran.args, (QStringList{codex ? "resume" : "--resume", id}));
    // The terminal, xterm here, gets -e and the command, and receives the folder only as its
    // working folder.
    const Record terminal = records("terminal.log").back();
    QCOMPARE(terminal.cwd, path);
    QCOMPARE(terminal.args, (QStringList{"-e", codex ? "codex" : "claude", codex ? "resume" : "--resume", id}));
    // The file's absence shows that no folder text was run by a shell.
    QVERIFY(!QFile::exists(qEnvironmentVariable("HOME") + "/pwned"));
  }

  // Refused ids and folders start nothing: the next good resume is the only
  // new call the fakes see.
  void resumeRefusesBadIdsAndFolders() {
    const QString folder = makeFolder("refused");
    const qsizetype terminalsBefore = records("terminal.log").size();
    const qsizetype agentsBefore = records("agent.log").size();
    // Refused inputs are ids with leading dashes, a space or no text, and folders that are empty,
    // relative or missing; each call returns false.
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "-rf", folder));
    QVERIFY(!TL::resume(TL::Agent::Codex, "--help", folder));
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "a b", folder));
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "", folder));
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "abc", ""));
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "abc", "work/refused"));
    QVERIFY(!TL::resume(TL::Agent::ClaudeCode, "abc", folder + "/missing"));
    const QString good = makeFolder("accepted");
    // The one accepted resume adds exactly one agent record and one terminal record, which shows
    // none of the refused calls started anything.
    QVERIFY(TL::resume(TL::Agent::ClaudeCode, "abc", good));
    QTRY_COMPARE_WITH_TIMEOUT(records("agent.log").size(), agentsBefore + 1, 60'000);
    QCOMPARE(records("terminal.log").size(), terminalsBefore + 1);
    QCOMPARE(records("terminal.log").back().cwd, good);
  }

  // Off X11 there is no host and no running terminal: focus opens a terminal
  // at the folder, and does nothing for an empty folder.
  void focusOffX11OpensATerminal() {
    const QString folder = makeFolder("focus it's");
    const qsizetype before = records("terminal.log").size();
    // An empty folder does nothing and the real folder opens one terminal, so the count rises by
    // one, not two.
    TL::focus("");
    TL::focus(folder);
    QTRY_COMPARE_WITH_TIMEOUT(records("terminal.log").size(), before + 1, 60'000);
    const Record opened = records("terminal.log").back();
    QCOMPARE(opened.cwd, folder);
    // With no arguments, the folder reaches the terminal only as its working folder, and no
    // command is run.
    QCOMPARE(opened.args, QStringList{});
  }
};

QTEST_MAIN(ArgumentsTest)
#include "arguments_test.moc"

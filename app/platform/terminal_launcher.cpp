/*
 * Builds and starts terminal commands, and finds windows to raise. A terminal comes from a fixed
 * table or from what x-terminal-emulator resolves to. preferredTerminal picks the program to run,
 * arguments() lays out its argument list, and resume and focus start it through startDetached with
 * the checked folder as the working folder. focus first uses the X11 client list and the process
 * table to find the window whose process hosts the agent in cwd. Failing that, it raises any
 * window of a known terminal, and only then opens a new terminal.
 */
#include "app/platform/terminal_launcher.h"

#include "app/platform/launch.h"
#include "app/platform/log.h"
#include "app/platform/process_table.h"
#include "app/platform/x11_windows.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace vesh::platform::TerminalLauncher {

namespace {

const QString kAlternative = QStringLiteral("x-terminal-emulator");
const QString kFolder = QStringLiteral("{folder}");

// ASCII ranges only, so letters and digits of other scripts are refused.
bool isAsciiAlnum(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The folder a terminal may be started in: absolute (so it never reads as an
// option) and an existing folder.
std::expected<QString, QString> usableFolder(const QString& cwd) {
  if (cwd.isEmpty()) return std::unexpected(QStringLiteral("no folder"));
  const QFileInfo info(cwd);
  if (!info.isAbsolute()) return std::unexpected(QStringLiteral("folder is not absolute: %1").arg(cwd));
  if (!info.isDir()) return std::unexpected(QStringLiteral("folder does not exist: %1").arg(cwd));
  return cwd;
}

// The terminals whose running windows focus looks for, in order.
std::vector<Terminal> focusOrder() {
  std::vector<Terminal> order;
  const QString alternative = QStandardPaths::findExecutable(kAlternative);
  if (!alternative.isEmpty()) {
    // canonicalFilePath follows the alternatives link chain; it is empty when that fails, and the
    // link's own name is used instead.
    const QString resolved = QFileInfo(alternative).canonicalFilePath();
    order.push_back(forAlternative(QFileInfo(resolved.isEmpty() ? alternative : resolved).fileName()));
  }
  order.insert(order.end(), terminals().begin(), terminals().end());
  return order;
}

}  // namespace

// Example for wezterm, folder /w and command {claude, --resume, x}: wezterm start --cwd /w --
// claude --resume x. Kitty's command words follow with no marker.
const std::vector<Terminal>& terminals() {
  // Each row as its manual page gives it. Where a terminal has no folder
  // option it starts in the working folder it is given.
  static const std::vector<Terminal> table{
      {"gnome-terminal", {"gnome-terminal-server"}, {}, {"--working-directory={folder}"}, {"--"}},
      {"konsole", {"konsole"}, {}, {"--workdir", kFolder}, {"-e"}},
      {"xfce4-terminal", {"xfce4-terminal"}, {}, {"--working-directory={folder}"}, {"-x"}},
      {"kitty", {"kitty"}, {}, {}, {}},
      {"alacritty", {"alacritty"}, {}, {"--working-directory", kFolder}, {"-e"}},
      {"wezterm", {"wezterm-gui"}, {"start"}, {"--cwd", kFolder}, {"--"}},
      {"ghostty", {"ghostty"}, {}, {"--working-directory={folder}"}, {"-e"}},
      {"xterm", {"xterm"}, {}, {}, {"-e"}},
  };
  return table;
}

// Unknown names get a generic row that keeps the alternative as executable, with the first 15
// characters of the resolved name as process name.
Terminal forAlternative(const QString& resolvedName) {
  QString name = resolvedName;
  // chop(8) removes exactly ".wrapper", so "konsole.wrapper" matches the konsole row.
  if (name.endsWith(u".wrapper")) name.chop(8);  // Debian's option-translating wrappers
  if (name == u"uxterm" || name == u"lxterm" || name == u"koi8rxterm") name = QStringLiteral("xterm");
  for (const Terminal& terminal : terminals()) {
    if (terminal.executable == name) return terminal;
  }
  // Every x-terminal-emulator takes "-e command args..."; the folder goes
  // only as the working folder.
  return {kAlternative, {resolvedName.left(15)}, {}, {}, {"-e"}};
}

std::optional<Installed> preferredTerminal() {
  if (const QString path = QStandardPaths::findExecutable(kAlternative); !path.isEmpty()) {
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) resolved = path;
    const QString name = QFileInfo(resolved).fileName();
    const Terminal terminal = forAlternative(name);
    // An unknown terminal is started through the x-terminal-emulator path itself, in the generic
    // "-e" form.
    if (terminal.executable == kAlternative) return Installed{terminal, path};
    // A wrapper is replaced by the terminal it wraps, started with its own options.
    const QString program =
        name == terminal.executable ? resolved : QStandardPaths::findExecutable(terminal.executable);
    // program is the resolved file when that is the terminal itself; for a wrapper or an xterm
    // variant it is the table's executable found on PATH, such as konsole for "konsole.wrapper".
    if (!program.isEmpty()) return Installed{terminal, program};
    // The wrapped terminal is not installed: forAlternative of an empty name gives the generic
    // row, started through the link.
    return Installed{forAlternative(QString()), path};
  }
  // Without the alternative, the first table terminal found on PATH wins.
  for (const Terminal& terminal : terminals()) {
    if (const QString program = QStandardPaths::findExecutable(terminal.executable); !program.isEmpty())
      return Installed{terminal, program};
  }
  return std::nullopt;
}

QStringList arguments(const Terminal& terminal, const QString& folder, const QStringList& command) {
  QStringList out = terminal.leadingArguments;
  if (!folder.isEmpty()) {
    // argument is a copy, so replace() leaves the table untouched; konsole with /w gives
    // "--workdir", "/w".
    for (QString argument : terminal.folderArguments) out.append(argument.replace(kFolder, folder));
  }
  if (!command.isEmpty()) out << terminal.commandArguments << command;
  return out;
}

bool isSessionId(const QString& id) {
  if (id.isEmpty() || !isAsciiAlnum(id.front())) return false;
  // "a.b-1" passes; "-x" and an empty id fail.
  return std::all_of(id.begin(), id.end(),
                     [](QChar c) { return isAsciiAlnum(c) || c == u'.' || c == u'_' || c == u'-'; });
}

std::expected<QStringList, QString> resumeCommand(Agent agent, const QString& id) {
  if (!isSessionId(id)) return std::unexpected(QStringLiteral("not a session id: %1").arg(id));
  switch (agent) {
    case Agent::ClaudeCode:
      return QStringList{"claude", "--resume", id};
    case Agent::Codex:
      return QStringList{"codex", "resume", id};
  }
  return std::unexpected(QStringLiteral("unknown agent"));
}

// The checks run in order: id, folder, terminal, start. Any failure logs and returns before a
// process starts. The folder goes both as an argument and as the working folder.
bool resume(Agent agent, const QString& id, const QString& cwd) {
  const auto command = resumeCommand(agent, id);
  if (!command) {
    qCWarning(lcEngine) << "Resume refused:" << command.error();
    return false;
  }
  const auto folder = usableFolder(cwd);
  if (!folder) {
    qCWarning(lcEngine) << "Resume refused:" << folder.error();
    return false;
  }
  const auto terminal = preferredTerminal();
  if (!terminal) {
    qCWarning(lcEngine) << "Resume: no terminal emulator found";
    return false;
  }
  if (!startDetached(terminal->program, arguments(terminal->terminal, *folder, *command), *folder)) {
    qCWarning(lcEngine) << "Resume: could not start" << terminal->program;
    return false;
  }
  return true;
}

void focus(const QString& cwd) {
  const auto windows = x11::Windows::open();
  if (windows) {
    QHash<processes::Pid, quint32> windowOf;
    const QList<x11::ClientWindow> clients = windows->clients();
    for (const x11::ClientWindow& client : clients) {
      // Only the first window seen for each pid is kept.
      if (!windowOf.contains(client.pid)) windowOf.insert(client.pid, client.window);  // its first window
    }

    const auto host = processes::hostProcess(processes::live(), cwd,
                                             [&](processes::Pid pid) { return windowOf.contains(pid); });
    if (host) {
      windows->activate(windowOf.value(*host));
      return;
    }
    // Terminals form the outer loop, so the earliest terminal in focusOrder with any window wins,
    // whatever the window order.
    for (const Terminal& terminal : focusOrder()) {
      for (const x11::ClientWindow& client : clients) {
        // The kernel keeps 15 bytes of a process name.
        const QString name = processes::live().name(client.pid);
        // Example: the wanted "gnome-terminal-server" compares as "gnome-terminal-".
        if (!name.isEmpty() && std::any_of(terminal.processNames.begin(), terminal.processNames.end(),
                                           [&](const QString& wanted) { return wanted.left(15) == name; })) {
          windows->activate(client.window);
          return;
        }
      }
    }
  }
  // Reached without an X11 client list, or when no window matched.
  if (cwd.isEmpty()) return;
  const auto folder = usableFolder(cwd);
  if (!folder) {
    qCWarning(lcEngine) << "Open terminal refused:" << folder.error();
    return;
  }
  const auto terminal = preferredTerminal();
  if (!terminal) {
    qCWarning(lcEngine) << "Open terminal: no terminal emulator found";
    return;
  }
  // An empty command leaves only the leading and folder arguments.
  if (!startDetached(terminal->program, arguments(terminal->terminal, *folder, {}), *folder))
    qCWarning(lcEngine) << "Open terminal: could not start" << terminal->program;
}

}  // namespace vesh::platform::TerminalLauncher

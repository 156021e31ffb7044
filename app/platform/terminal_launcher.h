// Takes the user from the application to an agent's terminal: resumes a past
// session in a new terminal, or brings forward the window that hosts a live
// one. Processes are started from argument lists, never from a shell string.
#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

namespace vesh::platform::TerminalLauncher {

enum class Agent { ClaudeCode, Codex };

// How one terminal emulator is started. "{folder}" in folderArguments stands
// for the folder; commandArguments come right before the command's words.
struct Terminal {
  QString executable;
  QStringList processNames;  // of the process that owns its windows
  QStringList leadingArguments;
  QStringList folderArguments;
  QStringList commandArguments;
};

// The known terminals, in the order they are tried.
const std::vector<Terminal>& terminals();

// What x-terminal-emulator stands for, from the name of the file its link
// resolves to: a known terminal, or the generic "-e" form every alternative
// must accept.
Terminal forAlternative(const QString& resolvedName);

// A terminal found on this machine and the program file to start.
struct Installed {
  Terminal terminal;
  QString program;
};
// x-terminal-emulator first when present, then the table's order.
std::optional<Installed> preferredTerminal();

// [leading..., folder arguments..., command arguments..., command...]; the
// command part only when command is not empty.
QStringList arguments(const Terminal& terminal, const QString& folder, const QStringList& command);

// A session id as the agents write them: [A-Za-z0-9][A-Za-z0-9._-]*. Anything
// else (an id starting with "-" would read as an option) is refused.
bool isSessionId(const QString& id);

// ["claude", "--resume", id] or ["codex", "resume", id].
std::expected<QStringList, QString> resumeCommand(Agent agent, const QString& id);

// Starts the agent's resume command in a new terminal whose working folder is
// cwd. False, with a warning logged, when the id or folder is refused or no
// terminal starts.
bool resume(Agent agent, const QString& id, const QString& cwd);

// Raises the window hosting an agent working in cwd; else a running terminal;
// else opens a terminal in cwd. Empty cwd and no terminal: nothing.
void focus(const QString& cwd);

}  // namespace vesh::platform::TerminalLauncher

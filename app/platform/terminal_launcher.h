// Takes the user from the application to an agent's terminal: resumes a past
// session in a new terminal, or brings forward the window that hosts a live
// one. Processes are started from argument lists, never from a shell string.
#pragma once

#include <QString>

namespace vesh::platform::TerminalLauncher {

// Raises the window hosting an agent working in cwd; else a running terminal;
// else opens a terminal in cwd. Empty cwd and no terminal: nothing.
void focus(const QString& cwd);

}  // namespace vesh::platform::TerminalLauncher

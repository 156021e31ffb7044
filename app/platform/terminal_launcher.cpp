#include "app/platform/terminal_launcher.h"

namespace vesh::platform::TerminalLauncher {

void focus(const QString&) {}

}  // namespace vesh::platform::TerminalLauncher

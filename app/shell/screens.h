// Writes a PNG of every window and state the shell has, for scripts/screens.sh.
// Only when the environment names a folder (VESH_SCREENS); the application
// then quits.
#pragma once

namespace vesh::shell {

class Shell;

// True when screens were asked for; they are written once the dashboard has
// drawn its first frame.
bool writeScreensIfAsked(Shell& shell);

}  // namespace vesh::shell

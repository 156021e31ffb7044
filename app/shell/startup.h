// The entry's steps before the application model exists.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesh::shell {

// Before the application object: asks for X11 (XWayland) when a display is
// there, since the notch panel, hot keys and the pointer need it, and sends
// software-drawn frames to the X server without shared memory.
void choosePlatform();
// Right after it, once Qt has read them at its connection to the display:
// puts back the user's own values of what choosePlatform set, so a terminal,
// the browser or a file manager we start runs as if the user had started it.
void restoreUserEnvironment();
// After it: says what does not work on the platform Qt chose.
void logPlatformLimits();
// After it, before any window: Qt Quick's own software renderer where the X
// server offers no direct rendering, so OpenGL would be a software rasterizer
// (no GPU: a virtual machine, Xvfb). There it draws the first frame sooner,
// with half the memory, and none of our items needs shaders.
// QT_QUICK_BACKEND and QSG_RHI_BACKEND still decide when set.
void chooseSceneGraph();

// SIGTERM, SIGINT and SIGHUP (log-out, a terminal's Ctrl+C, its window
// closed) quit through the event loop like the Quit item, so the application
// ends with status 0 and leaves no socket behind. Called before the instance
// socket is claimed; a signal that comes before runEventLoop quits it as soon
// as it runs. SIGINT and SIGHUP stay ignored when we were started so.
void quitOnTerminationSignals();
// The application's event loop; its status.
int runEventLoop();

// "--login-item on|off|<other>": none when the option is absent; otherwise it
// has printed its line and gives the exit status.
std::optional<int> loginItemCommand(const QStringList& arguments);

// The veshagent: URLs among a start's arguments, in order, as written.
QStringList callbackUrls(const QStringList& arguments);

}  // namespace vesh::shell

#include "app/shell/startup.h"

#include "app/platform/graphics.h"
#include "app/platform/log.h"
#include "app/platform/login_item.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace vesh::shell {

namespace {

// A variable as the user started us with it; none when it was not set.
struct UserValue {
  const char* name;
  std::optional<QByteArray> value;
};
QList<UserValue> changedForQt;

void setForQt(const char* name, const QByteArray& value) {
  changedForQt.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
  qputenv(name, value);
}

}  // namespace

void choosePlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    setForQt("QT_QPA_PLATFORM", "xcb");
  // Windows drawn in software reach the X server through shared memory only
  // after a round trip per frame (Qt waits until the server has read the
  // last one); our frames are small (the voice avatar's square, 30 times a
  // second), so sending the pixels costs less. OpenGL windows do not use it.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) setForQt("QT_XCB_NO_MITSHM", "1");
}

void restoreUserEnvironment() {
  for (const UserValue& variable : std::as_const(changedForQt)) {
    if (variable.value)
      qputenv(variable.name, *variable.value);
    else
      qunsetenv(variable.name);
  }
  changedForQt.clear();
}

void logPlatformLimits() {
  const QString platform = QGuiApplication::platformName();
  if (platform == u"xcb" || platform == u"offscreen") return;
  qCWarning(lcEngine).noquote() << "running on" << platform
                                << "without X11: the notch panel cannot be placed, and the approval hot keys "
                                   "and the pointer position are unavailable (start with an X11 or XWayland "
                                   "display to have them)";
}

void chooseSceneGraph() {
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) return;
  // Asking the X server costs a round trip; asking OpenGL would load its
  // driver, which stays in memory.
  if (platform::x11DirectRendering() != false) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  qCDebug(lcEngine) << "Qt Quick draws in software: the X server offers no direct rendering";
}

namespace {
int signalPipe[2] = {-1, -1};
// Set once a signal has been taken in: quit() does nothing until the
// application's event loop runs, and a loop during start-up would drop it.
bool quitAsked = false;

// The signals whose handler is ours.
volatile sig_atomic_t handled[NSIG] = {};
std::atomic<bool> signalTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int signal) {
  const int saved = errno;
  // A shutdown that hangs (a stalled disk, a keyring that does not answer)
  // must not swallow the next signal: from the first on, each takes its
  // default action, also one that reached another thread's handler meanwhile.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  if (signalTaken.exchange(true)) {
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);  // blocked while we are here; taken as we return
    errno = saved;
    return;
  }
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
  for (int other = 1; other < NSIG; ++other)
    if (handled[other]) ::sigaction(other, &standard, nullptr);
  errno = saved;
}
}  // namespace

void quitOnTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
    qCWarning(lcEngine) << "cannot watch for termination signals:" << qt_error_string(errno);
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte;
    while (::read(signalPipe[0], &byte, 1) > 0) {}
    quitAsked = true;
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Any one of them arriving resets them all, so each is blocked meanwhile.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
  handled[SIGTERM] = 1;
  sigaction(SIGTERM, &action, nullptr);
  // Started ignoring them (nohup; a script's background job for SIGINT), we
  // keep ignoring them: whoever started us wants us to outlive the terminal.
  for (const int signal : {SIGINT, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    handled[signal] = 1;
    sigaction(signal, &action, nullptr);
  }
}

int runEventLoop() {
  QTimer::singleShot(0, qApp, [] {
    if (quitAsked) QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}

std::optional<int> loginItemCommand(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--login-item"));
  if (at < 0) return std::nullopt;
  const QString verb = arguments.value(at + 1, QStringLiteral("status"));
  QTextStream out(stdout);
  if (verb == u"on" || verb == u"off") {
    if (auto done = platform::login_item::set(verb == u"on"); !done) {
      out << "login item error: " << done.error() << '\n';
      return 1;
    }
  }
  out << "login item: " << platform::login_item::statusText(platform::login_item::status()) << '\n';
  return 0;
}

QStringList callbackUrls(const QStringList& arguments) {
  QStringList urls;
  for (const QString& argument : arguments) {
    const QUrl url(argument, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == u"veshagent") urls << argument;
  }
  return urls;
}

}  // namespace vesh::shell

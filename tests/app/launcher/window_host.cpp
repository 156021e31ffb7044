// A top-level window that starts one program as its child, as an editor or a
// terminal hosts an agent: window_host [--cwd DIR] [-- PROGRAM ARG...].
// Prints "window <id>" once shown and "child <pid>" once the child runs; the
// child leads its own process group, so a test can end it with all it starts.
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString cwd;
  QStringList command;
  while (!args.isEmpty()) {
    const QString arg = args.takeFirst();
    if (arg == "--cwd" && !args.isEmpty()) {
      cwd = args.takeFirst();
    } else if (arg == "--") {
      command = args;
      break;
    }
  }

  QRasterWindow window;
  window.setTitle(QStringLiteral("host %1").arg(QCoreApplication::applicationPid()));
  window.resize(320, 200);
  window.show();
  std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);

  QProcess child;
  if (!command.isEmpty()) {
    child.setWorkingDirectory(cwd);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(command.takeFirst(), command);
    if (!child.waitForStarted()) return 2;
    std::printf("child %lld\n", static_cast<long long>(child.processId()));
    std::fflush(stdout);
  }
  return app.exec();
}

// The real vesh-agent and termination signals from the moment its instance
// socket exists: each ends it through its quit.
#include "core/hooks/bus.h"
#include "tests/app/process_end.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString program() { return QString(VESH_BIN_DIR) + "/vesh-agent"; }
QString eventSocket() { return QString::fromStdString(vesh::bus::default_socket_path().native()); }
QString instanceSocket() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vesh-agent.sock"; }
QString settingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vesh-agent/vesh-agent.conf";
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until a file named `name` appears in `folder`, made there or moved
// in (a socket is bound aside and renamed into place). Wakes on the event
// itself, so what follows runs while the creator is at its next few steps.
class AppearanceWatch {
 public:
  AppearanceWatch(const QString& folder, QString name) : fd_(inotify_init1(IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
  }
  ~AppearanceWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  AppearanceWatch(const AppearanceWatch&) = delete;
  AppearanceWatch& operator=(const AppearanceWatch&) = delete;

  // False after the ceiling, or once `running` says the creator is gone.
  template <typename Running>
  bool wait(int timeoutMs, Running running) {
    QElapsedTimer clock;
    clock.start();
    alignas(inotify_event) char buffer[4096];
    while (fd_ >= 0 && clock.elapsed() < timeoutMs && running()) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && QFile::decodeName(event->name) == name_) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
  QString name_;
};

// Not ignoring SIGHUP or SIGINT, however this test was started: as from a
// terminal or the desktop's menu.
void startAsFromATerminal(QProcess& app) {
  app.setChildProcessModifier([] {
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
  });
  app.start(program(), {});
}

}  // namespace

class SignalsTest : public QObject {
  Q_OBJECT
 private slots:
  // A signal the moment the instance socket appears, while start-up has
  // barely begun, still ends the application through its quit: status 0,
  // no socket left for the next start, hand-written settings kept.
  void signalAsSoonAsTheInstanceSocketExists_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void signalAsSoonAsTheInstanceSocketExists() {
    QFETCH(int, signal);
    const QByteArray handWritten =
        "; written by hand\n[General]\nallowRules=[ {\"tool\": \"Bash\", \"pattern\": \"npm test\"} ]\n";
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    QFile settings(settingsFile());
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(handWritten);
    settings.close();

    AppearanceWatch watch(QFileInfo(instanceSocket()).absolutePath(), QFileInfo(instanceSocket()).fileName());
    QProcess app;
    startAsFromATerminal(app);
    QVERIFY(app.waitForStarted());
    const bool appeared = watch.wait(300'000, [&] { return app.state() == QProcess::Running; });
    if (appeared) ::kill(static_cast<pid_t>(app.processId()), signal);
    if (!processEnded(app, 300'000)) {
      app.kill();
      app.waitForFinished();
    }
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(appeared, err.constData());
    QVERIFY2(app.exitStatus() == QProcess::NormalExit,
             qPrintable(QString("ended by signal %1\n").arg(app.exitCode()) + QString::fromLocal8Bit(err)));
    QVERIFY2(app.exitCode() == 0, err.constData());
    QVERIFY(!QFile::exists(instanceSocket()));
    QVERIFY(!QFile::exists(eventSocket()));
    QVERIFY2(fileBytes(settingsFile()).startsWith(handWritten), fileBytes(settingsFile()).constData());
    QFile::remove(settingsFile());
  }

  // A second signal while the first one's quit is still under way ends the
  // application at once, as a hung shutdown would otherwise only yield to
  // SIGKILL. Both are made pending while it is stopped, so the second comes
  // before the first's quit can be done, whichever thread takes each.
  void aSecondSignalEndsItAtOnce() {
    QProcess app;
    startAsFromATerminal(app);
    QVERIFY(app.waitForStarted());
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("listening on ") && app.state() == QProcess::Running && clock.elapsed() < 300'000) {
      app.waitForReadyRead(1000);
      err += app.readAllStandardError();
    }
    QVERIFY2(err.contains("listening on "), err.constData());
    const auto pid = static_cast<pid_t>(app.processId());
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGHUP);
    ::kill(pid, SIGCONT);
    if (!processEnded(app, 300'000)) {
      app.kill();
      app.waitForFinished();
      QFAIL("still running after two signals");
    }
    err += app.readAllStandardError();
    QVERIFY2(app.exitStatus() == QProcess::CrashExit,
             qPrintable(QString("ended with status %1\n").arg(app.exitCode()) + QString::fromLocal8Bit(err)));
    QFile::remove(instanceSocket());
    QFile::remove(eventSocket());
  }
};

QTEST_GUILESS_MAIN(SignalsTest)
#include "signals_test.moc"

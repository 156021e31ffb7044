// The private desktop's real Secret Service, stopped: it still owns its name on
// the bus, so calls to it are delivered, but nothing answers until it resumes.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <signal.h>

namespace support {

class StalledKeyring {
 public:
  StalledKeyring() {
    const auto reply = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (reply.isValid() && reply.value() > 0) pid_ = static_cast<pid_t>(reply.value());
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~StalledKeyring() { resume(); }
  StalledKeyring(const StalledKeyring&) = delete;
  StalledKeyring& operator=(const StalledKeyring&) = delete;

  bool stalled() const { return pid_ > 0; }
  void resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace support

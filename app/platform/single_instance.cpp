#include "app/platform/single_instance.h"

#include "app/platform/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace vesh::platform {
namespace {

constexpr int kConnectTimeoutMs = 1000;
// A running instance answers from its event loop, which may be busy building
// its windows for a few seconds on a loaded machine.
constexpr int kAnswerTimeoutMs = 20'000;
constexpr qint64 kMaxMessage = 64 * 1024;
// A later start writes its line as soon as it is connected; a connection
// that has not by then is dropped, so idle ones cannot pile up.
constexpr int kLineTimeoutMs = 5000;

bool peerIsUs(const QLocalSocket& socket) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
         cred.uid == getuid();
}

enum class Forwarded { Nobody, Answered, Silent };

// Hands the arguments to the running instance: one JSON array line, answered
// with "ok". A socket file left by a crash refuses the connection; one that
// accepts has a live listener, even when it does not answer in time.
Forwarded forward(const QString& path, const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return Forwarded::Nobody;
  socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
  socket.flush();  // waitForBytesWritten says false once the data is gone already
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return Forwarded::Silent;
  }
  return socket.readLine().trimmed() == "ok" ? Forwarded::Answered : Forwarded::Silent;
}

}  // namespace

struct SingleInstance::State {
  QString socketPath;
  QString lockPath;
  QLocalServer server;
};

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), state_(std::make_unique<State>()) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  state_->socketPath = folder + '/' + name + ".sock";
  state_->lockPath = folder + '/' + name + ".lock";
  state_->server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&state_->server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = state_->server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      if (!peerIsUs(*socket)) {
        socket->abort();
        continue;
      }
      auto answered = std::make_shared<bool>(false);
      auto* deadline = new QTimer(socket);
      deadline->setSingleShot(true);
      connect(deadline, &QTimer::timeout, socket, [socket, answered] {
        // After a stall of the event loop the line may be there, unread.
        if (!*answered) socket->waitForReadyRead(0);
        if (*answered) return;
        socket->abort();
        socket->deleteLater();
      });
      deadline->start(kLineTimeoutMs);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, answered] {
        if (*answered) return;
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > kMaxMessage) socket->abort();
          return;
        }
        *answered = true;
        const QJsonDocument message = QJsonDocument::fromJson(socket->readLine(kMaxMessage));
        socket->write(message.isArray() ? "ok\n" : "bad\n");
        socket->flush();  // now: the handler of started() may block for a while
        socket->disconnectFromServer();
        if (!message.isArray()) return;
        QStringList arguments;
        for (const auto& value : message.array()) arguments << value.toString();
        emit started(arguments);
      });
    }
  });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList& arguments) {
  QDir().mkpath(QFileInfo(state_->lockPath).absolutePath());
  // The lock makes check-then-listen one step across simultaneous starts; a
  // lock left by a crashed process is stale (its process is gone) and taken over.
  QLockFile lock(state_->lockPath);
  if (!lock.tryLock(10'000)) {
    qCWarning(lcEngine) << "could not take the single-instance lock" << state_->lockPath;
  }
  switch (forward(state_->socketPath, arguments)) {
    case Forwarded::Answered: return false;
    case Forwarded::Silent:
      // Taking its socket over would leave two instances running.
      qCWarning(lcEngine) << "the running Vesh Agent took the arguments but did not answer";
      return false;
    case Forwarded::Nobody: break;
  }
  // Nobody listens: whatever socket file is there was left by a crash.
  QLocalServer::removeServer(state_->socketPath);
  if (!state_->server.listen(state_->socketPath)) {
    qCWarning(lcEngine).noquote() << "single instance: cannot listen on" << state_->socketPath << ':'
                                  << state_->server.errorString();
  }
  return true;
}

}  // namespace vesh::platform

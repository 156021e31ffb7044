#include "app/platform/keychain.h"

#include "app/platform/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QMutex>
#include <QStringDecoder>
#include <QThread>
#include <QWaitCondition>

#include <qt6keychain/keychain.h>

#include <deque>
#include <functional>

namespace vesh::platform {
namespace {

// gnome-keyring answers "not found" for an item of a locked collection; ask
// the Secret Service whether the default collection is locked.
bool defaultCollectionLocked() {
  QDBusInterface collection("org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                            "org.freedesktop.Secret.Collection", QDBusConnection::sessionBus());
  if (!collection.isValid()) return false;
  const QVariant locked = collection.property("Locked");
  return locked.isValid() && locked.toBool();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

template <typename JobType>
JobType* makeJob(const QString& service, const QString& account) {
  auto* job = new JobType(service);
  job->setInsecureFallback(false);  // never a plain-text file
  job->setAutoDelete(true);
  job->setKey(account);
  return job;
}

QThread* gJobThread = nullptr;
QDeadlineTimer gQuitDeadline(QDeadlineTimer::Forever);  // main thread only

// Long enough for a thread that is free to leave its event loop.
constexpr std::chrono::milliseconds kThreadEnd{100};

QDeadlineTimer deadline(std::chrono::milliseconds limit) {
  if (limit == std::chrono::milliseconds::max()) return QDeadlineTimer(QDeadlineTimer::Forever);
  return QDeadlineTimer(limit);
}

}  // namespace

// Started with the first keychain and stopped as the application object goes.
QThread* Keychain::jobThread() {
  [[maybe_unused]] static const bool stopAtExit = [] {
    qAddPostRoutine([] { stopJobThread(); });
    return true;
  }();
  if (!gJobThread) {
    gJobThread = new QThread;
    gJobThread->setObjectName(QStringLiteral("keychain"));
    gJobThread->start();
  }
  return gJobThread;
}

QDeadlineTimer Keychain::quitDeadline() { return gQuitDeadline; }

// A job can sit in a blocking D-Bus call to a Secret Service that does not
// answer; the thread is then left to end with the process.
bool Keychain::stopJobThread() {
  if (!gJobThread) return true;
  gJobThread->quit();
  const QDeadlineTimer free(kThreadEnd);
  if (!gJobThread->wait(gQuitDeadline.isForever() ? QDeadlineTimer(kQuitWait) : std::max(gQuitDeadline, free)))
    return false;
  delete gJobThread;
  gJobThread = nullptr;
  return true;
}

// What the main thread waits for.
struct Keychain::Shared {
  QMutex mutex;
  QWaitCondition changed;
  int pending = 0;  // jobs asked for and not ended
  bool readDone = false;
  std::optional<QString> read;
  bool sessionUnknown = false;
  bool readTimedOut = false;   // loadSession stopped waiting for the read
  Keychain* owner = nullptr;  // gets the late result; none once it goes
};

// One job at a time, in the order asked for, on the job thread.
class Keychain::Runner : public QObject {
 public:
  explicit Runner(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  void push(std::function<QKeychain::Job*()> make) {
    jobs_.push_back(std::move(make));
    pump();
  }

  // The keychain is gone: the jobs still queued run, then the runner goes.
  void close() {
    closing_ = true;
    endIfDone();
  }

 private:
  void pump() {
    if (running_ || jobs_.empty()) return;
    auto make = std::move(jobs_.front());
    jobs_.pop_front();
    QKeychain::Job* job = make();
    running_ = true;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* j) {
      noteError(*j);
      running_ = false;
      {
        QMutexLocker lock(&shared_->mutex);
        --shared_->pending;
        shared_->changed.wakeAll();
      }
      pump();
      endIfDone();
    });
    job->start();
  }

  void endIfDone() {
    if (closing_ && !running_ && jobs_.empty()) deleteLater();
  }

  void noteError(const QKeychain::Job& job) {
    const auto error = job.error();
    if (error == QKeychain::NoError) return;
    if (error == QKeychain::EntryNotFound) {
      // Not proof of absence while the keyring is locked.
      if (qobject_cast<const QKeychain::DeletePasswordJob*>(&job) && defaultCollectionLocked())
        qCInfo(lcEngine).noquote() << "the keyring is locked; the item" << job.key() << "was not removed";
      return;
    }
    if (unavailableLogged_) return;
    unavailableLogged_ = true;
    qCInfo(lcEngine).noquote() << "keychain unavailable, the sign-in session is not kept across restarts:"
                               << job.errorString();
  }

  std::shared_ptr<Shared> shared_;
  std::deque<std::function<QKeychain::Job*()>> jobs_;
  bool running_ = false;
  bool closing_ = false;
  bool unavailableLogged_ = false;
};

namespace {

// The session as the finished read job leaves it, and whether its absence is
// certain.
std::pair<std::optional<QString>, bool> readOutcome(const QKeychain::Job& job) {
  switch (job.error()) {
    case QKeychain::NoError: {
      auto text = decodeUtf8(static_cast<const QKeychain::ReadPasswordJob&>(job).binaryData());
      if (!text) qCInfo(lcEngine) << "the stored sign-in session is not UTF-8; signed out";
      return {std::move(text), false};
    }
    case QKeychain::EntryNotFound:
      if (defaultCollectionLocked()) {
        qCInfo(lcEngine) << "the keyring is locked; the sign-in session was not read";
        return {std::nullopt, true};
      }
      return {std::nullopt, false};
    default:
      return {std::nullopt, true};
  }
}

}  // namespace

Keychain::Keychain(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)), shared_(std::make_shared<Shared>()),
      runner_(new Runner(shared_)) {
  shared_->owner = this;
  runner_->moveToThread(jobThread());
}

// Jobs still queued or running end first, so a save asked for is not dropped,
// unless the keyring keeps them waiting: they then run on without us, as long
// as the process lives.
Keychain::~Keychain() {
  // The last moment of the shared wait is left for the job thread to end.
  const QDeadlineTimer quit = gQuitDeadline.isForever() ? QDeadlineTimer(kQuitWait) : gQuitDeadline;
  if (!waitForIdle(quit - kThreadEnd.count())) gQuitDeadline = quit;
  {
    QMutexLocker lock(&shared_->mutex);
    shared_->owner = nullptr;
  }
  QMetaObject::invokeMethod(runner_, [runner = runner_] { runner->close(); });
}

void Keychain::post(std::function<QKeychain::Job*()> make) {
  {
    QMutexLocker lock(&shared_->mutex);
    ++shared_->pending;
  }
  QMetaObject::invokeMethod(runner_, [runner = runner_, make = std::move(make)]() mutable {
    runner->push(std::move(make));
  });
}

void Keychain::saveSession(const QString& json) {
  post([service = service_, json] {
    // A write replaces the stored item of the same service and account.
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, QString::fromLatin1(kSessionAccount));
    job->setTextData(json);
    return job;
  });
}

void Keychain::remove(const QString& account) {
  post([service = service_, account] { return makeJob<QKeychain::DeletePasswordJob>(service, account); });
}

void Keychain::requestSession() {
  readPending_ = true;
  {
    QMutexLocker lock(&shared_->mutex);
    shared_->readDone = false;
    shared_->readTimedOut = false;
  }
  post([service = service_, shared = shared_] {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, QString::fromLatin1(kSessionAccount));
    // Connected before the runner's own handler, so the result is in place
    // when the job counts as ended.
    QObject::connect(job, &QKeychain::Job::finished, job, [shared](QKeychain::Job* j) {
      auto [session, unknown] = readOutcome(*j);
      QMutexLocker lock(&shared->mutex);
      shared->read = session;
      shared->sessionUnknown = unknown;
      shared->readDone = true;
      shared->changed.wakeAll();
      // Posted while the owner is known to live; the posting dies with it.
      if (shared->readTimedOut && shared->owner) {
        Keychain* owner = shared->owner;
        QMetaObject::invokeMethod(owner, [owner, session] { emit owner->lateSession(session); }, Qt::QueuedConnection);
      }
    });
    return job;
  });
}

std::optional<QString> Keychain::loadSession(std::chrono::milliseconds limit) {
  if (!readPending_) requestSession();
  readPending_ = false;
  const QDeadlineTimer until = deadline(limit);
  QMutexLocker lock(&shared_->mutex);
  while (!shared_->readDone) {
    if (!shared_->changed.wait(&shared_->mutex, until) && !shared_->readDone) {
      shared_->readTimedOut = true;
      shared_->sessionUnknown = true;
      return std::nullopt;
    }
  }
  return shared_->read;
}

bool Keychain::waitForIdle(std::chrono::milliseconds limit) { return waitForIdle(deadline(limit)); }

bool Keychain::waitForIdle(QDeadlineTimer until) {
  QMutexLocker lock(&shared_->mutex);
  while (shared_->pending > 0)
    if (!shared_->changed.wait(&shared_->mutex, until)) return shared_->pending == 0;
  return true;
}

bool Keychain::readTimedOut() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->readTimedOut;
}

bool Keychain::sessionUnknown() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->sessionUnknown;
}

}  // namespace vesh::platform

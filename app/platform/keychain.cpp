#include "app/platform/keychain.h"

#include "app/platform/log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QEventLoop>
#include <QStringDecoder>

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

}  // namespace

// One job at a time, in the order asked for.
struct Keychain::Queue {
  QString service;
  std::deque<std::function<QKeychain::Job*()>> jobs;
  bool running = false;
  bool unavailableLogged = false;
  bool sessionUnknown = false;

  void push(std::function<QKeychain::Job*()> make) {
    jobs.push_back(std::move(make));
    pump();
  }

  void pump() {
    if (running || jobs.empty()) return;
    auto make = std::move(jobs.front());
    jobs.pop_front();
    QKeychain::Job* job = make();
    running = true;
    QObject::connect(job, &QKeychain::Job::finished, job, [this](QKeychain::Job* j) {
      noteError(*j);
      running = false;
      pump();
    });
    job->start();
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
    if (unavailableLogged) return;
    unavailableLogged = true;
    qCInfo(lcEngine).noquote() << "keychain unavailable, the sign-in session is not kept across restarts:"
                               << job.errorString();
  }
};

Keychain::Keychain(QString service, QObject* parent) : QObject(parent), queue_(std::make_unique<Queue>()) {
  queue_->service = std::move(service);
}

// Jobs still queued or running end first: a save asked for is not dropped, and
// no job outlives the queue it reports to.
Keychain::~Keychain() { waitForIdle(); }

void Keychain::saveSession(const QString& json) {
  queue_->push([service = queue_->service, json] {
    // A write replaces the stored item of the same service and account.
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, QString::fromLatin1(kSessionAccount));
    job->setTextData(json);
    return job;
  });
}

void Keychain::remove(const QString& account) {
  queue_->push([service = queue_->service, account] {
    return makeJob<QKeychain::DeletePasswordJob>(service, account);
  });
}

std::optional<QString> Keychain::loadSession() {
  std::optional<QString> result;
  bool done = false;
  Queue* q = queue_.get();
  q->push([q, &result, &done] {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(q->service, QString::fromLatin1(kSessionAccount));
    QObject::connect(job, &QKeychain::Job::finished, job, [q, &result, &done](QKeychain::Job* j) {
      done = true;
      q->sessionUnknown = false;
      switch (j->error()) {
        case QKeychain::NoError:
          result = decodeUtf8(static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData());
          if (!result) qCInfo(lcEngine) << "the stored sign-in session is not UTF-8; signed out";
          break;
        case QKeychain::EntryNotFound:
          if (defaultCollectionLocked()) {
            q->sessionUnknown = true;
            qCInfo(lcEngine) << "the keyring is locked; the sign-in session was not read";
          }
          break;
        default:
          q->sessionUnknown = true;
      }
    });
    return job;
  });
  QEventLoop loop;
  while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents);
  return result;
}

void Keychain::waitForIdle() {
  QEventLoop loop;
  while (queue_->running || !queue_->jobs.empty()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

bool Keychain::sessionUnknown() const { return queue_->sessionUnknown; }

}  // namespace vesh::platform

// The sign-in session in the user's Secret Service (GNOME Keyring, KWallet),
// never in a plain file. Jobs run one at a time in the order they were asked
// for, so a save followed by a delete ends deleted. They run on a thread of
// their own: loading the Secret Service's client and its round trips then
// overlap whatever the main thread does meanwhile (at start-up, building the
// views).
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QThread;
namespace QKeychain {
class Job;
}

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesh::platform {

class Keychain : public QObject {
  Q_OBJECT
 public:
  static constexpr char kSessionAccount[] = "supabase-session";
  static constexpr char kLegacyAccount[] = "session-token";

  // service: the application id ("vesh-agent").
  explicit Keychain(QString service, QObject* parent = nullptr);
  ~Keychain() override;

  // Queues a read of the stored session; loadSession() picks up its result.
  void requestSession();
  // Waits for the requested read (asking for one if none is pending), which
  // runs after the jobs queued before it; for start-up, before the engine
  // starts. None when there is no item, the data is not UTF-8, or the Secret
  // Service is missing or locked. A Secret Service can be running and never
  // answer: past `limit` the wait gives up with none, readTimedOut() says so,
  // and the read's result comes later through lateSession.
  std::optional<QString> loadSession(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
  // Queued; failures are logged once and otherwise silent.
  void saveSession(const QString& json);
  void remove(const QString& account);
  // Waits until every queued job has ended, or until `limit` has passed;
  // true when they all ended.
  bool waitForIdle(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
  bool waitForIdle(QDeadlineTimer until);

  // The last loadSession gave up waiting.
  bool readTimedOut() const;

  // The last loadSession could not tell whether a session is stored (no
  // Secret Service, a locked keyring, an error): its none is not proof of
  // absence, so it must not lead to deleting the item.
  bool sessionUnknown() const;

  // The one thread every keychain job of the process runs on (the keychain
  // library's job queue is process-wide and must stay on one thread); for
  // tests that seed items through that library directly.
  static QThread* jobThread();

  // How long quitting waits in all for jobs still queued: a keyring that
  // does not answer must not hold the application open. The keychains that
  // go and then the job thread share one deadline, which the first wait
  // that runs out sets; later waits end with it.
  static constexpr std::chrono::milliseconds kQuitWait{1000};
  // That shared deadline; forever until a wait has run out.
  static QDeadlineTimer quitDeadline();
  // Ends the job thread, as the application object goes: waits for it until
  // the shared deadline, or a moment at least for a thread that is free to
  // end; false when it was left running (held in a call to the keyring).
  static bool stopJobThread();

 signals:
  // The read loadSession gave up on has ended after all (on this object's
  // thread): the stored session, or none.
  void lateSession(std::optional<QString> session);

 private:
  struct Shared;
  class Runner;
  void post(std::function<QKeychain::Job*()> make);

  QString service_;
  std::shared_ptr<Shared> shared_;
  Runner* runner_;  // lives on jobThread()
  bool readPending_ = false;
};

}  // namespace vesh::platform

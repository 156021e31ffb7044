// The sign-in session in the user's Secret Service (GNOME Keyring, KWallet),
// never in a plain file. Jobs run one at a time in the order they were asked
// for, so a save followed by a delete ends deleted. They run on a thread of
// their own: loading the Secret Service's client and its round trips then
// overlap whatever the main thread does meanwhile (at start-up, building the
// views).
#pragma once

#include <QObject>
#include <QString>

class QThread;
namespace QKeychain {
class Job;
}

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
  // Service is missing or locked.
  std::optional<QString> loadSession();
  // Queued; failures are logged once and otherwise silent.
  void saveSession(const QString& json);
  void remove(const QString& account);
  // Waits until every queued job has ended.
  void waitForIdle();

  // The last loadSession could not tell whether a session is stored (no
  // Secret Service, a locked keyring, an error): its none is not proof of
  // absence, so it must not lead to deleting the item.
  bool sessionUnknown() const;

  // The one thread every keychain job of the process runs on (the keychain
  // library's job queue is process-wide and must stay on one thread); for
  // tests that seed items through that library directly.
  static QThread* jobThread();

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

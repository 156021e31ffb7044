// The sign-in session in the user's Secret Service (GNOME Keyring, KWallet),
// never in a plain file. Jobs run one at a time in the order they were asked
// for, so a save followed by a delete ends deleted.
#pragma once

#include <QObject>
#include <QString>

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

  // Waits (a local event loop) for the jobs queued before it and the read
  // itself; for start-up, before the engine starts. None when there is no
  // item, the data is not UTF-8, or the Secret Service is missing or locked.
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

 private:
  struct Queue;
  std::unique_ptr<Queue> queue_;
};

}  // namespace vesh::platform

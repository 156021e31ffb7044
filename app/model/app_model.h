// The application's one state object: owns the engine, the audio player and
// the history of spoken updates, turns the engine's reports into properties,
// banners and sound, and keeps the sign-in session in the keychain. Lives on
// the main thread for the life of the process.
#pragma once

#include "app/model/audio_player.h"
#include "app/model/choices.h"
#include "app/model/preferences.h"
#include "app/model/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace vesh {
class Engine;
namespace platform {
class Keychain;
class Notifications;
}  // namespace platform
}  // namespace vesh

namespace vesh::app {

class EngineEvents;

class AppModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(vesh::app::Preferences* preferences READ preferencesObject CONSTANT)
  Q_PROPERTY(QVariantList sessions READ sessionValues NOTIFY sessionsChanged)
  Q_PROPERTY(QVariantList needsAttention READ needsAttentionValues NOTIFY sessionsChanged)
  Q_PROPERTY(QVariantList pendingApprovals READ pendingApprovalValues NOTIFY sessionsChanged)
  Q_PROPERTY(QString lastSpoken READ lastSpoken NOTIFY lastSpokenChanged)
  Q_PROPERTY(QString engineError READ engineError NOTIFY engineErrorChanged)  // empty: listening
  Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
  Q_PROPERTY(vesh::app::AccountState accountState READ accountState NOTIFY accountStateChanged)
  Q_PROPERTY(QVariant account READ accountValue NOTIFY accountChanged)  // null: none
  Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
  Q_PROPERTY(bool hasSession READ hasSession NOTIFY hasSessionChanged)
  Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY avatarURLChanged)          // empty: none
  Q_PROPERTY(QString accountError READ accountError NOTIFY accountErrorChanged)  // empty: none
  Q_PROPERTY(QVariantList history READ historyValues NOTIFY historyChanged)
  Q_PROPERTY(vesh::app::DashboardPage page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(vesh::app::SettingsPane settingsPane READ settingsPane WRITE setSettingsPane NOTIFY settingsPaneChanged)
  Q_PROPERTY(int notchPeekTick READ notchPeekTick WRITE setNotchPeekTick NOTIFY notchPeekTickChanged)
  Q_PROPERTY(int attentionTick READ attentionTick NOTIFY attentionTickChanged)
  Q_PROPERTY(QString playingUpdateId READ playingUpdateIdText NOTIFY playingUpdateIdChanged)  // empty: none
  Q_PROPERTY(bool isPlayingTest READ isPlayingTest NOTIFY playingUpdateIdChanged)
  Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(QUrl pricingURL READ pricingURL CONSTANT)

 public:
  // listen: start the engine's socket, the keychain and the background work;
  // false builds a quiet model (tests, previews).
  AppModel(Preferences& preferences, bool listen, QObject* parent = nullptr);
  ~AppModel() override;

  Preferences& preferences() const { return preferences_; }
  Preferences* preferencesObject() const { return &preferences_; }
  const std::shared_ptr<Engine>& engine() const { return engine_; }
  AudioPlayer& player() { return player_; }

  const QList<Session>& sessions() const { return sessions_; }
  QList<Session> needsAttention() const;
  QList<Session> pendingApprovals() const;
  QString sessionName(const QString& key) const;
  QString lastSpoken() const { return lastSpoken_; }
  QString engineError() const { return engineError_; }
  bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
  AccountState accountState() const { return accountState_; }
  const std::optional<Account>& account() const { return account_; }
  bool isSigningIn() const { return isSigningIn_; }
  bool hasSession() const { return hasSession_; }
  QUrl avatarURL() const { return avatarURL_; }
  QString accountError() const { return accountError_; }
  const QList<SpokenUpdate>& history() const { return history_; }
  DashboardPage page() const { return page_; }
  SettingsPane settingsPane() const { return settingsPane_; }
  int notchPeekTick() const { return notchPeekTick_; }
  int attentionTick() const { return attentionTick_; }
  std::optional<quint64> playingUpdateId() const { return playingUpdateId_; }
  bool isPlayingTest() const;
  bool muted() const;
  double volume() const;
  bool usesKeychain() const { return keychain_ != nullptr; }

  void setPage(DashboardPage page);
  void setSettingsPane(SettingsPane pane);
  void setNotchPeekTick(int tick);
  void setMuted(bool muted);
  void setVolume(double volume);

  // Spoken updates.
  Q_INVOKABLE void replay(const vesh::app::SpokenUpdate& update);
  Q_INVOKABLE void sendTestUpdate();

  // Account and sign-in.
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void handle(const QUrl& url);
  Q_INVOKABLE void refreshAccount();
  Q_INVOKABLE void signOut();

  static std::optional<QUrl> avatarURL(const QString& sessionJson);
  static QString renewalSuffix(const std::optional<QString>& periodEnd);
  static QUrl pricingURL();
  // The hook program beside this one, which the agents' hooks run.
  static QString hookProgram();

  // The engine's reports, on the main thread (through EngineEvents).
  void received(const VeshUtterance& utterance);
  void sessionsReported(const std::vector<VeshSession>& sessions);
  void accountStateReported(const VeshAccountState& state);
  void sessionReported(const std::optional<std::string>& sessionJson);

  static constexpr int kHistoryLimit = 40;

 signals:
  void sessionsChanged();
  void lastSpokenChanged();
  void engineErrorChanged();
  void launchAtLoginEnabledChanged();
  void accountStateChanged();
  void accountChanged();
  void isSigningInChanged();
  void hasSessionChanged();
  void avatarURLChanged();
  void accountErrorChanged();
  void historyChanged();
  void pageChanged();
  void settingsPaneChanged();
  void notchPeekTickChanged();
  void attentionTickChanged();
  void playingUpdateIdChanged();
  void mutedChanged();
  void volumeChanged();

 private:
  void start(bool listen);
  void recordSpoken(const VeshUtterance& utterance);
  void addToHistory(SpokenUpdate update);
  void playbackFinished();
  void notifyIfNewlyBlocked(const AccountState& previous, const AccountState& current);
  void applySpokenKinds();
  void applyAllowRules();
  void repointMovedHooks();
  void refreshHookStatus();

  template <typename Work, typename Done>
  void inBackground(Work work, Done done);
  template <typename T>
  void update(T& field, T value, void (AppModel::*changed)());
  void setPlayingUpdateId(std::optional<quint64> id);
  void setAccount(std::optional<Account> account);
  void setAccountError(const QString& error);
  void setIsSigningIn(bool value);
  void setHasSession(bool value);
  void setAvatarURL(const QUrl& url);

  QVariantList sessionValues() const;
  QVariantList needsAttentionValues() const;
  QVariantList pendingApprovalValues() const;
  QVariantList historyValues() const;
  QVariant accountValue() const;
  QString playingUpdateIdText() const;

  Preferences& preferences_;
  QList<Session> sessions_;
  QString lastSpoken_;
  QString engineError_;
  bool launchAtLoginEnabled_ = false;
  AccountState accountState_;
  std::optional<Account> account_;
  bool isSigningIn_ = false;
  bool hasSession_ = false;
  QUrl avatarURL_;
  QString accountError_;
  QList<SpokenUpdate> history_;
  DashboardPage page_ = DashboardPage::Overview;
  SettingsPane settingsPane_ = SettingsPane::General;
  int notchPeekTick_ = 0;
  int attentionTick_ = 0;
  std::shared_ptr<EngineEvents> listener_;
  std::shared_ptr<Engine> engine_;
  AudioPlayer player_;
  std::optional<VeshSignIn> pendingSignIn_;
  platform::Keychain* keychain_ = nullptr;  // set when listening
  platform::Notifications* notifications_ = nullptr;
  bool replaying_ = false;
  quint64 testUpdates_ = 0;
  std::optional<quint64> playingUpdateId_;
};

}  // namespace vesh::app

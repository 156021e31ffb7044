// The application's one state object: owns the engine, the stores, the audio
// player and the history of spoken updates, turns the engine's reports into
// properties, banners and sound, answers permission requests, keeps the
// agents' hooks and the sign-in session. Lives on the main thread for the
// life of the process.
#pragma once

#include "app/model/action_store.h"
#include "app/model/app_menu.h"
#include "app/model/audio_player.h"
#include "app/model/choices.h"
#include "app/model/memory_trim.h"
#include "app/model/preferences.h"
#include "app/model/records.h"
#include "app/model/stores.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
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
  // What most views need of the list without a copy of every session: the
  // statuses in order, and how many sessions need the user or wait for an answer.
  Q_PROPERTY(QList<int> sessionStatuses READ sessionStatuses NOTIFY sessionsChanged)
  Q_PROPERTY(int attentionCount READ attentionCount NOTIFY sessionsChanged)
  Q_PROPERTY(int pendingCount READ pendingCount NOTIFY sessionsChanged)
  Q_PROPERTY(QString lastSpoken READ lastSpoken NOTIFY lastSpokenChanged)
  Q_PROPERTY(QString engineError READ engineError NOTIFY engineErrorChanged)  // empty: listening
  Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
  // Written by the settings; reads back the registration as it is.
  Q_PROPERTY(bool launchAtLogin READ launchAtLoginEnabled WRITE setLaunchAtLogin NOTIFY launchAtLoginEnabledChanged)
  // {"claudeCode": bool, "codex": bool}; empty until the first refresh.
  Q_PROPERTY(QVariantMap hookStatus READ hookStatusValues NOTIFY hookStatusChanged)
  Q_PROPERTY(QString hookError READ hookError NOTIFY hookErrorChanged)  // empty: none
  Q_PROPERTY(vesh::app::UsageStore* usage READ usageObject CONSTANT)
  Q_PROPERTY(vesh::app::ServerStore* servers READ serverObject CONSTANT)
  Q_PROPERTY(vesh::app::ActionStore* actions READ actionObject CONSTANT)
  Q_PROPERTY(vesh::app::AppMenu* menu READ menuObject CONSTANT)
  Q_PROPERTY(vesh::app::AccountState accountState READ accountState NOTIFY accountStateChanged)
  Q_PROPERTY(QVariant account READ accountValue NOTIFY accountChanged)  // null: none
  Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
  Q_PROPERTY(bool hasSession READ hasSession NOTIFY hasSessionChanged)
  Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY avatarURLChanged)          // empty: none
  Q_PROPERTY(QString accountError READ accountError NOTIFY accountErrorChanged)  // empty: none
  // Why the last sign-in could not start or failed; empty once another starts.
  Q_PROPERTY(QString signInError READ signInError NOTIFY signInErrorChanged)
  // The sign-in page's address when no browser opened it, to open by hand; it
  // still finishes that sign-in. Empty otherwise.
  Q_PROPERTY(QString signInAddress READ signInAddress NOTIFY signInErrorChanged)
  // Why the plans page did not open, and its address to open by hand; empty
  // until that happens, and again once it is asked for anew.
  Q_PROPERTY(QString planError READ planError NOTIFY planErrorChanged)
  Q_PROPERTY(QString planAddress READ planAddress NOTIFY planErrorChanged)
  Q_PROPERTY(QVariantList history READ historyValues NOTIFY historyChanged)
  Q_PROPERTY(vesh::app::DashboardPage page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(vesh::app::SettingsPane settingsPane READ settingsPane WRITE setSettingsPane NOTIFY settingsPaneChanged)
  Q_PROPERTY(int notchPeekTick READ notchPeekTick WRITE setNotchPeekTick NOTIFY notchPeekTickChanged)
  Q_PROPERTY(int attentionTick READ attentionTick NOTIFY attentionTickChanged)
  Q_PROPERTY(QString playingUpdateId READ playingUpdateIdText NOTIFY playingUpdateIdChanged)  // empty: none
  Q_PROPERTY(bool isPlayingTest READ isPlayingTest NOTIFY playingUpdateIdChanged)
  // A clip could not be played for want of an audio output (until one plays).
  Q_PROPERTY(bool noAudioOutput READ noAudioOutput NOTIFY noAudioOutputChanged)
  Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(QUrl pricingURL READ pricingURL CONSTANT)
  // The usage page's period: a preset ("3M", "6M", "1Y"; starts at "6M") and
  // a custom range of days ({start, end} dates, or null), which wins while set.
  Q_PROPERTY(QString usageRange READ usageRange WRITE setUsageRange NOTIFY usageRangeChanged)
  Q_PROPERTY(QVariant usageCustom READ usageCustomValue NOTIFY usageCustomChanged)

 public:
  // A view's answer to a session's permission request.
  enum class ApprovalChoice {
    Allow,         // this request, once
    Deny,
    AlwaysAllow,   // save the suggested rule, then allow
    OpenTerminal,  // bring the session's terminal forward
  };
  Q_ENUM(ApprovalChoice)

  // How a listening model's start ends. The stored sign-in session is read on
  // the keychain's thread; Whole waits for it in the constructor and starts
  // the engine, Deferred leaves that to finishStarting(), so the read overlaps
  // building the views.
  enum class StartEnd { Whole, Deferred };

  // listen: start the engine's socket, the keychain and the background work;
  // false builds a quiet model (tests, previews).
  AppModel(Preferences& preferences, bool listen, StartEnd end = StartEnd::Whole, QObject* parent = nullptr);
  // Takes the session read and starts the engine; once, and only after a
  // Deferred start (otherwise nothing).
  void finishStarting();
  ~AppModel() override;

  Preferences& preferences() const { return preferences_; }
  Preferences* preferencesObject() const { return &preferences_; }
  const std::shared_ptr<Engine>& engine() const { return engine_; }
  AudioPlayer& player() { return player_; }
  UsageStore& usage() { return usage_; }
  ServerStore& servers() { return servers_; }
  ActionStore& actions() { return actions_; }
  AppMenu& menu() { return menu_; }

  const QList<Session>& sessions() const { return sessions_; }
  QList<Session> needsAttention() const;
  // Sessions whose request waits for an answer from here: a request this
  // model has answered drops out at once, before the engine's next list.
  QList<Session> pendingApprovals() const;
  QList<int> sessionStatuses() const;
  int attentionCount() const;
  int pendingCount() const;
  // The row of the first session whose request awaits an answer (the one
  // the hot keys answer), or -1.
  qsizetype firstPendingRow() const;
  bool awaitsAnswer(const Session& session) const;
  QString sessionName(const QString& key) const;
  // The usage report's row for a live session, and the live session of a row.
  std::optional<VeshSessionUsage> usage(const Session& session) const;
  std::optional<Session> liveSession(const VeshSessionUsage& usage) const;
  QString lastSpoken() const { return lastSpoken_; }
  QString engineError() const { return engineError_; }
  bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
  const QMap<AgentKind, bool>& hookStatus() const { return hookStatus_; }
  QString hookError() const { return hookError_; }
  AccountState accountState() const { return accountState_; }
  const std::optional<Account>& account() const { return account_; }
  bool isSigningIn() const { return isSigningIn_; }
  bool hasSession() const { return hasSession_; }
  QUrl avatarURL() const { return avatarURL_; }
  QString accountError() const { return accountError_; }
  QString signInError() const { return signInError_; }
  QString signInAddress() const { return signInAddress_; }
  QString planError() const { return planError_; }
  QString planAddress() const;
  const QList<SpokenUpdate>& history() const { return history_; }
  DashboardPage page() const { return page_; }
  SettingsPane settingsPane() const { return settingsPane_; }
  int notchPeekTick() const { return notchPeekTick_; }
  int attentionTick() const { return attentionTick_; }
  std::optional<quint64> playingUpdateId() const { return playingUpdateId_; }
  bool isPlayingTest() const;
  bool noAudioOutput() const { return noAudioOutput_; }
  bool muted() const;
  double volume() const;
  bool usesKeychain() const { return keychain_ != nullptr; }
  // How many usage refreshes finished sessions have asked for.
  int usageRefreshRequests() const { return usageRefreshRequests_; }

  void setPage(DashboardPage page);
  void setSettingsPane(SettingsPane pane);
  void setNotchPeekTick(int tick);
  void setMuted(bool muted);
  void setVolume(double volume);
  void setLaunchAtLogin(bool enabled);
  QString usageRange() const { return usageRange_; }
  const std::optional<std::pair<QDate, QDate>>& usageCustom() const { return usageCustom_; }
  QVariant usageCustomValue() const;  // null, or {start, end}
  // Choosing a preset clears the custom range; an unknown name is ignored.
  void setUsageRange(const QString& range);
  // The two days in either order; an invalid date is ignored.
  Q_INVOKABLE void setUsageCustom(QDate start, QDate end);
  Q_INVOKABLE void clearUsageCustom();

  // For the views: the live session of a usage row, and a live session's
  // usage row (null: none).
  Q_INVOKABLE QVariant liveSession(const vesh::app::SessionUsage& record) const;
  Q_INVOKABLE QVariant usageFor(const vesh::app::Session& session) const;
  Q_INVOKABLE QString renewalSuffixFor(const QString& periodEnd) const { return renewalSuffix(periodEnd); }
  // Resumes a past session in a new terminal (its own folder, argument list,
  // never a shell string); false when it could not be started or the id was
  // refused.
  Q_INVOKABLE bool resumeInTerminal(const vesh::app::SessionUsage& record) const;
  // Brings forward the terminal of an agent working in the folder.
  Q_INVOKABLE void focusTerminal(const QString& folder) const;
  // Starts the event socket again after it failed at launch, then reads the
  // hooks' state again. Does nothing to a socket that listens.
  Q_INVOKABLE void restartListening();

  // Permission requests and allow rules.
  Q_INVOKABLE void decide(const vesh::app::Session& session, vesh::app::AppModel::ApprovalChoice choice);
  Q_INVOKABLE void addAllowRule(const vesh::app::AllowRuleItem& item);
  Q_INVOKABLE void removeAllowRule(const vesh::app::AllowRuleItem& item);
  // The rule "Always allow" would save; none without a request or when no
  // rule allows just this one.
  std::optional<AllowRuleItem> suggestedRule(const Session& session) const;
  Q_INVOKABLE QVariant suggestedRuleValue(const vesh::app::Session& session) const;  // null: none

  // The agents' hooks.
  Q_INVOKABLE void refreshHookStatus();
  Q_INVOKABLE void setHooks(vesh::app::AgentKind agent, bool enabled);

  // Spoken updates.
  Q_INVOKABLE void replay(const vesh::app::SpokenUpdate& update);
  Q_INVOKABLE void sendTestUpdate();

  // Account and sign-in.
  Q_INVOKABLE void signIn();
  // A URL opened into the application, as written: the host is compared
  // before any lowercasing.
  Q_INVOKABLE void handle(const QString& url);
  Q_INVOKABLE void refreshAccount();
  Q_INVOKABLE void signOut();
  // The plans page in the browser; `then` hears whether it opened.
  Q_INVOKABLE void openPricing();
  void openPricing(std::function<void(bool opened)> then);

  static std::optional<QUrl> avatarURL(const QString& sessionJson);
  static QString renewalSuffix(const std::optional<QString>& periodEnd);
  static QUrl pricingURL();
  // The hook program the agents' hooks run: hookProgramIn() of this
  // program's folder; tests point it elsewhere before building a model.
  static QString hookProgram();
  // Installed, the hook lives in the application's own folder under libexec
  // (bin/veshagent-hook is only a link for the shell); in a build tree it
  // sits beside the program.
  static QString hookProgramIn(const QString& programFolder);
  static void setHookProgram(const std::optional<QString>& path);
  // The start-up step for installed hooks: hooks whose program cannot run
  // are pointed at `program`, and so are hooks naming another copy's program
  // that can when `overRunnable` (an installed copy takes the hooks over from
  // a build tree, never the other way round), as the login item follows.
  static void repointHooks(const QString& program, bool overRunnable);

  // The engine's reports, on the main thread (through EngineEvents).
  void received(const VeshUtterance& utterance);
  void sessionsReported(const std::vector<VeshSession>& sessions);
  // The same list converted already (the engine's listener does it off the
  // main thread, sharing the text that did not change).
  void applySessions(QList<Session> sessions);
  void accountStateReported(const VeshAccountState& state);
  void sessionReported(const std::optional<std::string>& sessionJson);
  // The event socket let go of what a burst held.
  void memoryReleased() { trim_.released(); }

  static constexpr int kHistoryLimit = 40;

 signals:
  // A banner was clicked: the application is asked to come forward.
  void bannerClicked();
  void sessionsChanged();
  void lastSpokenChanged();
  void engineErrorChanged();
  void launchAtLoginEnabledChanged();
  void hookStatusChanged();
  void hookErrorChanged();
  void accountStateChanged();
  void accountChanged();
  void isSigningInChanged();
  void hasSessionChanged();
  void avatarURLChanged();
  void accountErrorChanged();
  void signInErrorChanged();
  void planErrorChanged();
  void historyChanged();
  void pageChanged();
  void settingsPaneChanged();
  void notchPeekTickChanged();
  void attentionTickChanged();
  void playingUpdateIdChanged();
  void noAudioOutputChanged();
  void mutedChanged();
  void volumeChanged();
  void usageRangeChanged();
  void usageCustomChanged();

 private:
  void start(bool listen, StartEnd end);
  void recordSpoken(const VeshUtterance& utterance);
  void addToHistory(SpokenUpdate update);
  void playbackFinished();
  void notifyIfNewlyBlocked(const AccountState& previous, const AccountState& current);
  void applySpokenKinds();
  void applyAllowRules();
  static bool runningInstalled();
  void repointMovedHooks();
  void followMovedLoginItem();
  void answerNewRequests(const QList<Session>& sessions, const QSet<quint64>& known);
  void finished(const QList<Session>& sessions);
  void refreshUsage();
  bool applicationActive() const;
  void banner(const QString& identifier, const QString& title, const QString& body);
  void setHookError(const QString& error);

  template <typename Work, typename Done>
  void inBackground(Work work, Done done);
  template <typename T>
  void update(T& field, T value, void (AppModel::*changed)());
  void setPlayingUpdateId(std::optional<quint64> id);
  void setAccount(std::optional<Account> account);
  void setAccountError(const QString& error);
  // The account error and the sign-in error at once: a sign-in that failed.
  void failSignIn(const QString& error);
  // With the address of a sign-in page no browser opened.
  void setSignInError(const QString& error, const QString& address = {});
  void setPlanError(const QString& error);
  void setIsSigningIn(bool value);
  void setHasSession(bool value);
  void setAvatarURL(const QUrl& url);
  void keyringAnswered(const std::optional<QString>& session);

  QVariantList sessionValues() const;
  QVariantList needsAttentionValues() const;
  QVariantList pendingApprovalValues() const;
  QVariantList historyValues() const;
  QVariantMap hookStatusValues() const;
  UsageStore* usageObject() { return &usage_; }
  ServerStore* serverObject() { return &servers_; }
  ActionStore* actionObject() { return &actions_; }
  AppMenu* menuObject() { return &menu_; }
  QVariant accountValue() const;
  QString playingUpdateIdText() const;

  Preferences& preferences_;
  QList<Session> sessions_;
  // Each key's first row in sessions_, made again when first asked after a
  // new list rather than for every list.
  const QHash<QString, qsizetype>& sessionRows() const;
  mutable QHash<QString, qsizetype> sessionRows_;
  mutable bool sessionRowsStale_ = false;
  // Requests answered here that the engine's lists still show as waiting; so
  // answers given faster than lists arrive each go to the next request.
  QSet<quint64> answered_;
  MemoryTrim trim_;
  QString lastSpoken_;
  QString engineError_;
  bool launchAtLoginEnabled_ = false;
  QMap<AgentKind, bool> hookStatus_;
  QString hookError_;
  AccountState accountState_;
  bool accountStateLogged_ = false;  // the first report is logged even when it is the default
  std::optional<Account> account_;
  bool isSigningIn_ = false;
  bool hasSession_ = false;
  QUrl avatarURL_;
  QString accountError_;
  QString signInError_;
  QString signInAddress_;
  QString planError_;
  quint64 planAttempts_ = 0;  // only the latest attempt's answer counts
  QList<SpokenUpdate> history_;
  DashboardPage page_ = DashboardPage::Overview;
  SettingsPane settingsPane_ = SettingsPane::General;
  int notchPeekTick_ = 0;
  int attentionTick_ = 0;
  // Made in this order: servers, player, usage, saved actions.
  ServerStore servers_;
  AudioPlayer player_;
  UsageStore usage_;
  ActionStore actions_;
  std::shared_ptr<EngineEvents> listener_;
  std::shared_ptr<Engine> engine_;
  std::optional<VeshSignIn> pendingSignIn_;
  platform::Keychain* keychain_ = nullptr;  // set when listening
  bool startPending_ = false;  // a Deferred start waits for finishStarting()
  platform::Notifications* notifications_ = nullptr;
  bool replaying_ = false;
  quint64 testUpdates_ = 0;
  std::optional<quint64> playingUpdateId_;
  bool noAudioOutput_ = false;
  int usageRefreshRequests_ = 0;
  QString usageRange_ = QStringLiteral("6M");
  std::optional<std::pair<QDate, QDate>> usageCustom_;
  // Last: it reads the rest when made.
  AppMenu menu_{*this};
};

template <typename T>
void AppModel::update(T& field, T value, void (AppModel::*changed)()) {
  if (field == value) return;
  field = std::move(value);
  emit(this->*changed)();
}

}  // namespace vesh::app

/*
 * Implements AppModel, which ties the preferences, the engine, the keychain, the audio player and
 * desktop banners into one object the interface reads. The constructor forwards preference signals
 * and calls start, which builds the engine around an EngineEvents listener and pushes the mute,
 * voice, spoken kinds, allow rules and volume into it. When listening, finishStarting then reads
 * the stored session, starts the engine and fetches the account. Engine callbacks (received,
 * sessionReported, accountStateReported) feed history, playback, the keychain and banners. Sign-in
 * runs from signIn through the browser to handle, with the code exchanged in the background. Every
 * setter goes through update, which notifies only on a change.
 */
#include "app/model/app_model.h"

#include "app/model/background.h"

#include "app/config.h"
#include "app/model/engine_events.h"
#include "app/platform/desktop.h"
#include "app/platform/keychain.h"
#include "app/platform/log.h"
#include "app/platform/login_item.h"
#include "app/platform/notifications.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>

namespace vesh::app {
namespace {

// Identifier for every account-state banner; notifyIfNewlyBlocked is its only user here.
constexpr char kAccountBanner[] = "veshagent-account";
// Serves both as the account error text and as the marker keyringAnswered compares against, so
// changing the wording changes both.
constexpr char kKeyringSilent[] = "The keyring did not answer";
// Long enough for a keyring that starts on demand, short enough that a hung
// one does not hold the windows back.
constexpr std::chrono::milliseconds kKeyringWait{3000};
constexpr char kBannerTitle[] = "Vesh Agent";

// Engine errors carry their own display text; it is converted from UTF-8.
QString display(const VeshError& error) { return QString::fromStdString(error.display()); }

template <typename T>
QVariantList values(const QList<T>& items) {
  // Wraps each element in a QVariant in list order, reserving once so the list does not regrow.
  QVariantList list;
  list.reserve(items.size());
  for (const auto& item : items) list.append(QVariant::fromValue(item));
  return list;
}

// The locale's long date without the weekday and with the month abbreviated:
// "Jan 1, 2030", "1. Jan. 2030", "2030年1月1日".
QString abbreviatedDate(const QDate& date) {
  // A default QLocale is the application's default locale.
  const QLocale locale;
  QString format = locale.dateFormat(QLocale::LongFormat);
  // Drops the "dddd" weekday field and the commas or spaces beside it. For example, "dddd, MMMM d,
  // yyyy" becomes "MMMM d, yyyy", and the next step makes it "MMM d, yyyy". The expression is
  // static, so it is compiled once.
  static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}"));
  format.remove(weekday);
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  // Trimming removes any separator left at either end once the weekday is gone.
  return locale.toString(date, format.trimmed());
}

}  // namespace

// The helpers are parented to the model. Forwarding the preference signals keeps bindings to muted
// and volume current even when Preferences changes them directly.
AppModel::AppModel(Preferences& preferences, bool listen, StartEnd end, QObject* parent)
    : QObject(parent), preferences_(preferences), servers_(this), usage_(preferences, this), actions_(preferences, this) {
  connect(&preferences_, &Preferences::mutedChanged, this, &AppModel::mutedChanged);
  connect(&preferences_, &Preferences::volumeChanged, this, &AppModel::volumeChanged);
  start(listen, end);
}

// Clears the player's callback so it cannot reach a model that is being destroyed.
AppModel::~AppModel() { player_.onFinished = nullptr; }

// Order matters here. The engine is created, the listener is attached, and every setting is pushed
// before anything listens. Without listen, the engine is only configured: there is no keychain, no
// usage tracking and no engine start.
void AppModel::start(bool listen, StartEnd end) {
  // Only a listening instance follows a moved login item.
  if (listen) followMovedLoginItem();
  launchAtLoginEnabled_ = platform::login_item::status() == platform::login_item::Status::Enabled;

  listener_ = std::make_shared<EngineEvents>();
  engine_ = Engine::create(listener_, preferences_.apiBaseURL().toStdString(),
                           preferences_.supabaseURL().toStdString(), preferences_.supabaseKey().toStdString());
  listener_->attach(this);
  engine_->set_muted(preferences_.muted());
  engine_->set_voice(vendorVoiceId(preferences_.voice()).toStdString());
  applySpokenKinds();
  applyAllowRules();
  player_.setVolume(static_cast<float>(preferences_.volume()));
  player_.setLoadedVolume(static_cast<float>(preferences_.volume()));
  // The QPointer turns a late callback into a no-op if the model is gone.
  player_.onFinished = [self = QPointer<AppModel>(this)] {
    if (self) self->playbackFinished();
  };
  if (!listen) return;

  usage_.start();
  keychain_ = new platform::Keychain(QString::fromLatin1(config::kAppId), this);
  // Asks for the session ahead of the blocking read in finishStarting, and deletes the legacy
  // keychain entry.
  keychain_->requestSession();
  keychain_->remove(QString::fromLatin1(platform::Keychain::kLegacyAccount));
  // With StartEnd::Whole, start finishes at once. Otherwise the rest waits for a later
  // finishStarting call.
  startPending_ = true;
  if (end == StartEnd::Whole) finishStarting();
}

// Runs at most once after start armed it. It blocks for up to kKeyringWait on the keyring.
void AppModel::finishStarting() {
  if (!startPending_) return;
  startPending_ = false;
  const std::optional<QString> session = keychain_->loadSession(kKeyringWait);
  // On timeout the app starts signed out, and a single-shot connection lets a late answer reach
  // keyringAnswered exactly once.
  if (keychain_->readTimedOut()) {
    qCInfo(lcEngine) << "the keyring did not answer; starting signed out";
    setAccountError(QString::fromLatin1(kKeyringSilent));
    connect(keychain_, &platform::Keychain::lateSession, this, &AppModel::keyringAnswered, Qt::SingleShotConnection);
  }
  // The session goes to the engine before engine_->start, so the engine starts with it.
  setHasSession(session.has_value());
  setAvatarURL(session ? avatarURL(*session).value_or(QUrl()) : QUrl());
  engine_->set_session(session ? std::optional<std::string>(session->toStdString()) : std::nullopt);

  if (auto path = engine_->start()) {
    qCInfo(lcEngine, "listening on %s", path->c_str());
  } else {
    // The error is kept so restartListening knows a retry is needed.
    engineError_ = display(path.error());
    emit engineErrorChanged();
  }
  // Hook status is read only after the hooks have been repointed.
  repointMovedHooks();
  refreshHookStatus();
  // The account is fetched only when a session was found.
  if (session) refreshAccount();
}

// A session read late is taken up unless the user signed in meanwhile.
void AppModel::keyringAnswered(const std::optional<QString>& session) {
  // Clears the error only if it is still the keyring message; any other account error stays.
  if (accountError_ == QLatin1String(kKeyringSilent)) setAccountError(QString());
  // A sign-in that completed while waiting wins over the stored session.
  if (!session || hasSession_) return;
  qCInfo(lcEngine) << "the keyring answered; signed in with the stored session";
  setHasSession(true);
  setAvatarURL(avatarURL(*session).value_or(QUrl()));
  engine_->set_session(session->toStdString());
  refreshAccount();
}

void AppModel::restartListening() {
  // When the engine is already listening, only the hook status is refreshed.
  if (engineError_.isEmpty()) return refreshHookStatus();
  if (auto path = engine_->start()) {
    qCInfo(lcEngine, "listening on %s", path->c_str());
    engineError_.clear();
  } else {
    engineError_ = display(path.error());
  }
  // Emitted on success and on failure, even if the error text is unchanged.
  emit engineErrorChanged();
  refreshHookStatus();
}

void AppModel::applySpokenKinds() {
  // Each of the three preference flags turns one engine speech kind on or off.
  engine_->set_kind_enabled(VeshSpeechKind::Approval, preferences_.speakApprovals());
  engine_->set_kind_enabled(VeshSpeechKind::Summary, preferences_.speakSummaries());
  engine_->set_kind_enabled(VeshSpeechKind::StopFailure, preferences_.speakStops());
}

void AppModel::applyAllowRules() {
  // The whole preference list replaces the engine's rule set each time.
  std::vector<VeshAllowRule> rules;
  for (const auto& rule : preferences_.allowRules())
    rules.push_back({rule.tool.toStdString(), rule.pattern.toStdString()});
  engine_->set_allow_rules(std::move(rules));
}

// ---- sessions

QList<Session> AppModel::needsAttention() const {
  // Keeps sessions whose status is NeedsYou or Failed, in session order. attentionCount counts the
  // same condition, so the two must change together.
  QList<Session> list;
  for (const auto& s : sessions_)
    if (s.status == SessionStatus::NeedsYou || s.status == SessionStatus::Failed) list.append(s);
  return list;
}

// Lists sessions that still await an answer, as decided by awaitsAnswer.
QList<Session> AppModel::pendingApprovals() const {
  QList<Session> list;
  for (const auto& s : sessions_)
    if (awaitsAnswer(s)) list.append(s);
  return list;
}

// One status per session, cast to int, in the same order as sessions_.
QList<int> AppModel::sessionStatuses() const {
  QList<int> statuses;
  statuses.reserve(sessions_.size());
  for (const auto& s : sessions_) statuses.append(static_cast<int>(s.status));
  return statuses;
}

int AppModel::attentionCount() const {
  return static_cast<int>(std::count_if(sessions_.cbegin(), sessions_.cend(), [](const Session& s) {
    return s.status == SessionStatus::NeedsYou || s.status == SessionStatus::Failed;
  }));
}

int AppModel::pendingCount() const {
  return static_cast<int>(
      std::count_if(sessions_.cbegin(), sessions_.cend(), [this](const Session& s) { return awaitsAnswer(s); }));
}

// Returns the row in sessions_ of the first awaiting session, or -1 when none is.
qsizetype AppModel::firstPendingRow() const {
  const auto first =
      std::find_if(sessions_.cbegin(), sessions_.cend(), [this](const Session& s) { return awaitsAnswer(s); });
  return first == sessions_.cend() ? -1 : first - sessions_.cbegin();
}

bool AppModel::awaitsAnswer(const Session& session) const {
  // An answer recorded in answered_ hides the request even before the session itself reports a
  // change.
  return session.pending && !answered_.contains(session.pending->id);
}

QString AppModel::sessionName(const QString& key) const {
  // Resolves through the key-to-row map, with "Session" for unknown keys.
  const auto& rows = sessionRows();
  const auto row = rows.constFind(key);
  return row == rows.cend() ? QStringLiteral("Session") : sessions_[*row].name;
}

std::optional<VeshSessionUsage> AppModel::usage(const Session& session) const {
  // Split once at the first ":": the id is the last piece left, the whole
  // key when it has no colon.
  const qsizetype colon = session.key.indexOf(QLatin1Char(':'));
  // Worked examples: "codex:abc" looks up "abc"; "a:b:c" looks up "b:c"; "abc:" leaves only "abc"
  // once empty pieces go; ":" and "" give nullopt.
  QStringList pieces = colon < 0 ? QStringList{session.key} : QStringList{session.key.left(colon), session.key.mid(colon + 1)};
  pieces.removeAll(QString());
  if (pieces.isEmpty()) return std::nullopt;
  return usage_.session(pieces.last());
}

std::optional<Session> AppModel::liveSession(const VeshSessionUsage& usage) const {
  // This is the reverse of usage. Codex usage gets the "codex:" prefix, and any other agent gets
  // "claude-code:".
  const QString prefix = usage.agent == vesh::AgentKind::Codex ? QStringLiteral("codex:") : QStringLiteral("claude-code:");
  const auto& rows = sessionRows();
  const auto row = rows.constFind(prefix + QString::fromStdString(usage.id));
  if (row == rows.cend()) return std::nullopt;
  return sessions_[*row];
}

// ---- spoken updates

void AppModel::received(const VeshUtterance& utterance) {
  // Records the text and the history entry, then plays the clip. Clearing replaying_ lets this
  // clip's end be reported to the engine.
  const QString text = QString::fromStdString(utterance.text);
  update(lastSpoken_, text, &AppModel::lastSpokenChanged);
  // Spoken text is the user's own content: debug level only.
  qCDebug(lcEngine, "playing [%s] %s", qUtf8Printable(speechKindName(toApp(utterance.kind))), qUtf8Printable(text));
  recordSpoken(utterance);
  replaying_ = false;
  setPlayingUpdateId(utterance.id);
  player_.play(QByteArray(reinterpret_cast<const char*>(utterance.audio.data()),
                          static_cast<qsizetype>(utterance.audio.size())));
}

void AppModel::recordSpoken(const VeshUtterance& utterance) {
  // Copies the audio into the entry so a replay still works once the utterance is gone. The time
  // is local.
  SpokenUpdate update;
  update.id = utterance.id;
  update.kind = toApp(utterance.kind);
  update.text = QString::fromStdString(utterance.text);
  update.sessionKey = QString::fromStdString(utterance.session_key);
  update.at = QDateTime::currentDateTime();
  update.audio = QByteArray(reinterpret_cast<const char*>(utterance.audio.data()),
                            static_cast<qsizetype>(utterance.audio.size()));
  addToHistory(std::move(update));
}

// Test updates count against the limit too, so the history never grows past it.
void AppModel::addToHistory(SpokenUpdate update) {
  // Newest first; the oldest entries are dropped past kHistoryLimit.
  history_.prepend(std::move(update));
  while (history_.size() > kHistoryLimit) history_.removeLast();
  emit historyChanged();
}

// The player reports only the clip it plays now (a replaced clip reports
// nothing), so `replaying_` always describes the clip that ended: a replay or
// a test update never tells the engine that its line finished.
void AppModel::playbackFinished() {
  // A stopped clip leaves its played flag alone. Otherwise every history entry with the playing id
  // is marked played or not, with one notification per changed entry.
  const AudioPlayer::Ending ending = player_.lastEnding();
  if (playingUpdateId_ && ending != AudioPlayer::Ending::Stopped) {
    const bool played = ending == AudioPlayer::Ending::Played;
    for (SpokenUpdate& update : history_) {
      if (update.id != *playingUpdateId_ || update.played == played) continue;
      update.played = played;
      emit historyChanged();
    }
  }
  // NoOutput sets the flag and Played clears it; any other ending leaves it as it was.
  if (ending == AudioPlayer::Ending::NoOutput || ending == AudioPlayer::Ending::Played)
    update(noAudioOutput_, ending == AudioPlayer::Ending::NoOutput, &AppModel::noAudioOutputChanged);
  // The id is cleared before the engine hears of it, so the next utterance starts from no playing
  // clip.
  setPlayingUpdateId(std::nullopt);
  if (replaying_) {
    replaying_ = false;
    return;
  }
  // Tells the engine its line finished, which happens only for clips that came from received.
  engine_->speech_finished();
}

void AppModel::replay(const SpokenUpdate& update) {
  // Choosing the clip that is playing stops it. While any other clip plays, the choice is ignored.
  if (playingUpdateId_ == update.id) {
    player_.stop();
    return;
  }
  if (player_.isPlaying()) return;
  replaying_ = true;
  setPlayingUpdateId(update.id);
  player_.play(update.audio);
}

void AppModel::sendTestUpdate() {
  // Nothing happens while muted, while a clip plays, or when the voice has no sample.
  if (preferences_.muted() || player_.isPlaying()) return;
  const NarratorVoice voice = preferences_.voice();
  const std::optional<QByteArray> sample = voiceSample(voice);
  if (!sample) return;
  ++testUpdates_;
  SpokenUpdate update;
  // Test ids count down from the top of the range: the first is ~1, the maximum minus one, and the
  // second is ~2. This keeps them apart from the engine's own ids.
  update.id = ~testUpdates_;
  update.kind = SpeechKind::Summary;
  update.text = QStringLiteral("Test update in ") + voiceName(voice) + QStringLiteral("'s voice.");
  update.at = QDateTime::currentDateTime();
  update.audio = *sample;
  const quint64 id = update.id;
  addToHistory(std::move(update));
  // Marked as a replay so its end never reaches the engine.
  replaying_ = true;
  setPlayingUpdateId(id);
  player_.play(*sample);
}

bool AppModel::isPlayingTest() const {
  // After n tests, the ids used so far run from max − n to max − 1. For example, after two tests
  // the check is id >= max − 2, which covers ~1 and ~2.
  return playingUpdateId_ && *playingUpdateId_ >= std::numeric_limits<quint64>::max() - testUpdates_;
}

QString AppModel::playingUpdateIdText() const {
  return playingUpdateId_ ? QString::number(*playingUpdateId_) : QString();
}

bool AppModel::muted() const { return preferences_.muted(); }

void AppModel::setMuted(bool muted) {
  // The preference, the engine and the player all follow. Unmuting does not resume a stopped clip.
  preferences_.setMuted(muted);
  engine_->set_muted(muted);
  if (muted) player_.stop();
}

double AppModel::volume() const { return preferences_.volume(); }

void AppModel::setVolume(double volume) {
  preferences_.setVolume(volume);
  // Both player volumes are set, matching what start does.
  player_.setVolume(static_cast<float>(volume));
  player_.setLoadedVolume(static_cast<float>(volume));
}

// ---- account and sign-in

template <typename Work, typename Done>
void AppModel::inBackground(Work work, Done done) {
  // Hands the global pool and this model to runInBackground, together with the work and its
  // completion.
  runInBackground(QThreadPool::globalInstance(), this, std::move(work), std::move(done));
}

void AppModel::signIn() {
  // A new attempt first drops any pending one, so an older callback no longer matches.
  pendingSignIn_.reset();
  auto started = engine_->start_sign_in(VeshAuthProvider::Google);
  if (!started) {
    setIsSigningIn(false);
    failSignIn(QStringLiteral("Sign-in failed: ") + display(started.error()));
    return;
  }
  // A sign-in whose page cannot open would wait for a browser forever.
  const QUrl url(QString::fromStdString(started->url), QUrl::StrictMode);
  QString problem;
  // Strict parsing means a malformed, relative or host-less address counts as no address at all.
  const bool noAddress = !url.isValid() || url.isRelative() || url.host().isEmpty();
  if (noAddress)
    problem = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
  else if (!platform::isSafeWebUrl(url))
    problem = QStringLiteral("Sign-in can't start: the sign-in address is not a secure web address.");
  if (!problem.isEmpty()) {
    // Without a service address the engine's URL is only its path: no help.
    if (noAddress)
      qCWarning(lcEngine).noquote() << problem;
    else
      qCWarning(lcEngine).noquote() << problem << url.toString(QUrl::RemoveQuery);
    setIsSigningIn(false);
    failSignIn(problem);
    return;
  }
  // The pending sign-in is stored before the browser opens, so handle can pair the callback with
  // its verifier.
  pendingSignIn_ = *started;
  setIsSigningIn(true);
  setAccountError(QString());
  setSignInError(QString());
  // No browser: the page's address is offered to open by hand, and this
  // sign-in stays pending for the link it leads back with.
  platform::openUrl(url, this, [this, url, verifier = started->verifier](bool opened) {
    // Gives up quietly if the browser opened, or if this attempt is no longer the pending one (a
    // different verifier) or has ended. Otherwise the full address is offered for copying.
    if (opened || !isSigningIn_ || !pendingSignIn_ || pendingSignIn_->verifier != verifier) return;
    const QString problem = QStringLiteral("Sign-in couldn't open a browser: copy the address.");
    qCWarning(lcEngine).noquote() << problem << url.toString(QUrl::RemoveQuery);
    setIsSigningIn(false);
    setAccountError(problem);
    setSignInError(problem, url.toString(QUrl::FullyEncoded));
  });
}

namespace {

// The authority of a URL exactly as written ("//" up to the path, query or
// fragment); none without "//". QUrl lowercases the host, so read the text.
std::optional<QStringView> writtenAuthority(QStringView text) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0 || !text.sliced(colon + 1).startsWith(u"//")) return std::nullopt;
  const QStringView rest = text.sliced(colon + 3);
  qsizetype end = 0;
  while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#') ++end;
  return rest.first(end);
}

}  // namespace

void AppModel::handle(const QString& text) {
  // Any argument of a later start arrives here: only our own scheme counts.
  const QUrl url(text, QUrl::StrictMode);
  // Strict parsing rejects malformed text; any scheme but veshagent is ignored.
  if (!url.isValid() || url.scheme() != QLatin1String("veshagent")) return;
  // The callbacks are "veshagent://auth?…" and "veshagent://billing": a host in
  // other letters, user info, a port or a path is someone else's link.
  const std::optional<QStringView> authority = writtenAuthority(text);
  // Any non-empty path rejects the link. User info or a port makes the authority text equal
  // neither callback name.
  if (!authority || !url.path().isEmpty()) return;
  const QUrlQuery query(url);
  // Returns nullopt for a missing item, so it differs from one that is present but empty.
  const auto item = [&query](const char* name) -> std::optional<QString> {
    const QString key = QString::fromLatin1(name);
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
  };
  if (*authority == u"auth") {
    // error_description is preferred over error. Literal '+' signs are shown as spaces.
    std::optional<QString> error = item("error_description");
    if (!error) error = item("error");
    if (error) {
      pendingSignIn_.reset();
      setIsSigningIn(false);
      failSignIn(QStringLiteral("Sign-in didn't finish: ") + error->replace(QLatin1Char('+'), QLatin1Char(' ')));
      return;
    }
    const std::optional<QString> code = item("code");
    // A code is exchanged only for a pending sign-in and only when non-empty.
    if (pendingSignIn_ && code && !code->isEmpty()) {
      // The verifier is copied and the pending sign-in is cleared first, so a repeated callback
      // falls through to the out-of-date message.
      const std::string verifier = pendingSignIn_->verifier;
      pendingSignIn_.reset();
      setIsSigningIn(true);  // also after an empty code had ended the wait
      inBackground(
          [engine = engine_, code = code->toStdString(), verifier] { return engine->finish_sign_in(code, verifier); },
          [this](std::expected<void, VeshError> result) {
            setIsSigningIn(false);
            if (!result) {
              failSignIn(QStringLiteral("Sign-in failed: ") + display(result.error()));
              return;
            }
            setSignInError(QString());
            refreshAccount();
          });
      return;
    }
    // Reached with no pending sign-in or with a missing or empty code.
    failSignIn(QStringLiteral("That sign-in link is out of date. Please try again."));
    setIsSigningIn(false);
  } else if (*authority == u"billing") {
    // A billing callback only re-reads the account.
    refreshAccount();
  }
}

void AppModel::refreshAccount() {
  // Success replaces the account and clears the error. SignedOut clears the account. Any other
  // error keeps the account and shows the error.
  inBackground([engine = engine_] { return engine->fetch_account(); },
               [this](std::expected<VeshAccount, VeshError> result) {
                 if (result) {
                   setAccount(Account::from(*result));
                   setAccountError(QString());
                 } else if (result.error().kind == VeshError::Kind::SignedOut) {
                   setAccount(std::nullopt);
                 } else {
                   setAccountError(display(result.error()));
                 }
               });
}

void AppModel::signOut() {
  // Local state is cleared at once. The engine's sign-out runs on the pool, and its future is not
  // awaited.
  setAccount(std::nullopt);
  setHasSession(false);
  setAvatarURL(QUrl());
  // The engine then reports no session (the keychain item goes) and SignedOut.
  (void)QtConcurrent::run([engine = engine_] { engine->sign_out(); });
}

void AppModel::sessionReported(const std::optional<std::string>& sessionJson) {
  // Mirrors the engine's session into the keychain. keychain_ is null when not listening, so
  // nothing is stored then.
  setHasSession(sessionJson.has_value());
  if (sessionJson) {
    const QString json = QString::fromStdString(*sessionJson);
    setAvatarURL(avatarURL(json).value_or(QUrl()));
    if (keychain_) keychain_->saveSession(json);
  } else {
    setAvatarURL(QUrl());
    if (keychain_) keychain_->remove(QString::fromLatin1(platform::Keychain::kSessionAccount));
  }
}

void AppModel::accountStateReported(const VeshAccountState& reported) {
  const AccountState previous = accountState_;
  const AccountState current = AccountState::from(reported);
  // Notifies only when the state differs from the last one.
  if (!(current == previous)) {
    accountState_ = current;
    emit accountStateChanged();
  }
  // Every finished turn reports the state again: the log keeps only changes.
  if (!(current == previous) || !accountStateLogged_) {
    qCInfo(lcEngine, "account state: %s", qUtf8Printable(current.describe()));
    accountStateLogged_ = true;
  }
  // Signing out clears the account once, on the change, and never posts a banner.
  if (current.kind == AccountState::Kind::SignedOut) {
    if (previous.kind != AccountState::Kind::SignedOut) setAccount(std::nullopt);
    return;
  }
  notifyIfNewlyBlocked(previous, current);
}

void AppModel::notifyIfNewlyBlocked(const AccountState& previous, const AccountState& current) {
  // Banners appear only on entering NoSubscription or CreditsExhausted; NoSubscription posts an
  // empty body. Example: "Your monthly credits are used up, renewing Jan 1, 2030. Spoken updates
  // are paused."
  QString body;
  switch (current.kind) {
    case AccountState::Kind::NoSubscription:
      if (previous.kind == AccountState::Kind::NoSubscription) return;
      break;
    case AccountState::Kind::CreditsExhausted:
      if (previous.kind == AccountState::Kind::CreditsExhausted) return;
      body = QStringLiteral("Your monthly credits are used up") + renewalSuffix(current.periodEnd) +
             QStringLiteral(". Spoken updates are paused.");
      break;
    default:
      return;
  }
  banner(QString::fromLatin1(kAccountBanner), QString::fromLatin1(kBannerTitle), body);
}

void AppModel::banner(const QString& identifier, const QString& title, const QString& body) {
  // Notifications are created on the first banner, and their clicks go to bannerClicked.
  if (!notifications_) {
    notifications_ = new platform::Notifications(this);
    connect(notifications_, &platform::Notifications::activated, this, &AppModel::bannerClicked);
  }
  notifications_->post(identifier, title, body);
}

std::optional<QUrl> AppModel::avatarURL(const QString& sessionJson) {
  // Reads the access token's payload, the second dot-separated part of the token.
  const QJsonDocument session = QJsonDocument::fromJson(sessionJson.toUtf8());
  if (!session.isObject()) return std::nullopt;
  const QJsonValue token = session.object().value(QLatin1String("access_token"));
  if (!token.isString()) return std::nullopt;
  const QStringList pieces = token.toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (pieces.size() < 2) return std::nullopt;
  QByteArray payload = pieces[1].toUtf8();
  // Converts base64url to plain base64 and pads to a multiple of four; a ten-character payload
  // gets two "=".
  payload.replace('-', '+').replace('_', '/');
  while (payload.size() % 4 != 0) payload.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QJsonDocument claims = QJsonDocument::fromJson(*decoded);
  if (!claims.isObject()) return std::nullopt;
  const QJsonValue metadata = claims.object().value(QLatin1String("user_metadata"));
  if (!metadata.isObject()) return std::nullopt;
  const QJsonObject fields = metadata.toObject();
  // avatar_url wins whenever it is present. If it is empty or not a string, the result is none,
  // without trying picture.
  const QJsonValue picture = fields.contains(QLatin1String("avatar_url")) ? fields.value(QLatin1String("avatar_url"))
                                                                          : fields.value(QLatin1String("picture"));
  if (!picture.isString() || picture.toString().isEmpty()) return std::nullopt;
  const QUrl url(picture.toString(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString AppModel::renewalSuffix(const std::optional<QString>& periodEnd) {
  if (!periodEnd) return QString();
  // An internet date-time with a zone and without fractions of a second.
  static const QRegularExpression internet(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
  // Example: "2030-01-01T00:00:00Z" passes, but "2030-01-01T00:00:00.5Z" or a date without a zone
  // gives no suffix.
  if (!internet.match(*periodEnd).hasMatch()) return QString();
  const QDateTime when = QDateTime::fromString(*periodEnd, Qt::ISODate);
  if (!when.isValid()) return QString();
  // The date is taken in local time, so it may differ by a day from the UTC text.
  return QStringLiteral(", renewing ") + abbreviatedDate(when.toLocalTime().date());
}

QUrl AppModel::pricingURL() { return QUrl(QStringLiteral("https://veshagent.com/#pricing")); }

QString AppModel::planAddress() const {
  // The address is offered only while a plan error is shown.
  return planError_.isEmpty() ? QString() : pricingURL().toString(QUrl::FullyEncoded);
}

void AppModel::openPricing() { openPricing(nullptr); }

void AppModel::openPricing(std::function<void(bool opened)> then) {
  setPlanError(QString());
  // Only the latest attempt may set the error, so an earlier failure that reports late is ignored.
  // then is called on every outcome.
  const quint64 attempt = ++planAttempts_;
  platform::openUrl(pricingURL(), this, [this, attempt, then = std::move(then)](bool opened) {
    if (!opened && attempt == planAttempts_) {
      const QString problem = QStringLiteral("No browser opened the plans page: copy the address.");
      qCWarning(lcEngine).noquote() << problem << pricingURL().toString();
      setPlanError(problem);
    }
    if (then) then(opened);
  });
}

// ---- plain setters: an equal value is kept without notifying anybody

void AppModel::setPage(DashboardPage page) { update(page_, page, &AppModel::pageChanged); }
void AppModel::setSettingsPane(SettingsPane pane) { update(settingsPane_, pane, &AppModel::settingsPaneChanged); }
void AppModel::setNotchPeekTick(int tick) { update(notchPeekTick_, tick, &AppModel::notchPeekTickChanged); }
void AppModel::setAccount(std::optional<Account> account) {
  update(account_, std::move(account), &AppModel::accountChanged);
}
void AppModel::setAccountError(const QString& error) { update(accountError_, error, &AppModel::accountErrorChanged); }
void AppModel::setSignInError(const QString& error, const QString& address) {
  // Compares the error and the address together; a change in either notifies.
  if (error == signInError_ && address == signInAddress_) return;
  signInError_ = error;
  signInAddress_ = address;
  emit signInErrorChanged();
}
void AppModel::setPlanError(const QString& error) { update(planError_, error, &AppModel::planErrorChanged); }
void AppModel::failSignIn(const QString& error) {
  // Sets the same message in both places the interface shows errors.
  setAccountError(error);
  setSignInError(error);
}
void AppModel::setIsSigningIn(bool value) { update(isSigningIn_, value, &AppModel::isSigningInChanged); }
void AppModel::setHasSession(bool value) { update(hasSession_, value, &AppModel::hasSessionChanged); }
void AppModel::setAvatarURL(const QUrl& url) { update(avatarURL_, url, &AppModel::avatarURLChanged); }
void AppModel::setHookError(const QString& error) { update(hookError_, error, &AppModel::hookErrorChanged); }
void AppModel::setPlayingUpdateId(std::optional<quint64> id) {
  update(playingUpdateId_, id, &AppModel::playingUpdateIdChanged);
}

// Wraps the lists as QVariants. The derived lists are recomputed on each call.
QVariantList AppModel::sessionValues() const { return values(sessions_); }
QVariantList AppModel::needsAttentionValues() const { return values(needsAttention()); }
QVariantList AppModel::pendingApprovalValues() const { return values(pendingApprovals()); }
QVariantList AppModel::historyValues() const { return values(history_); }
// Returns an invalid QVariant when there is no account.
QVariant AppModel::accountValue() const { return account_ ? QVariant::fromValue(*account_) : QVariant(); }

}  // namespace vesh::app

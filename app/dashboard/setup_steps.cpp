/*
 * Works out the setup steps from a snapshot of the app model and runs their buttons. state copies
 * the model's values into a SetupState, and setupSteps builds five steps from it with one builder
 * per step. setupProgress, isFullySetUp and checklistRows all read that list. Nothing is cached:
 * each property read rebuilds the snapshot and the steps. setApp routes every relevant model
 * signal to the single changed signal.
 */
#include "app/dashboard/setup_steps.h"

#include "app/kit/format.h"
#include "app/model/app_model.h"

namespace vesh::dashboard {

using app::AgentKind;
using Kind = app::AccountState::Kind;

namespace {

// Shared by the sign-in step and by the voice step when signed out, so both show the same line.
const QString kSignInNext = QStringLiteral("Sign in so Vesh Agent can speak your updates.");
const QString kAccountNext = QStringLiteral("Your account didn't load. Check your connection.");

SetupStep named(const QString& id, const QString& title) {
  SetupStep step;
  step.id = id;
  step.title = title;
  return step;
}

// The cases are checked in order. A loaded account is ready. A session without an account is
// loading or failed, and offers a reload. Otherwise the user is signed out and offered sign-in
// with the address to copy.
SetupStep signInStep(const SetupState& s) {
  SetupStep step = named(QStringLiteral("signin"), QStringLiteral("Signed in"));
  step.required = true;
  if (s.account) {
    step.ready = true;
    step.status = QStringLiteral("Ready");
    step.next = kSignInNext;
  } else if (s.hasSession) {
    // An empty accountError means the load is still under way. Any error text is replaced by a
    // fixed message rather than shown.
    step.status = s.accountError.isEmpty() ? QStringLiteral("Loading account…") : QStringLiteral("Can't reach Vesh Agent");
    step.actionLabel = QStringLiteral("Retry");
    step.actionKind = SetupAction::ReloadAccount;
    step.next = kAccountNext;
  } else {
    // A sign-in that could not start or failed says why where it was asked
    // for, until the next one starts.
    const bool failed = !s.signInError.isEmpty();
    step.status = failed ? s.signInError : QStringLiteral("Not signed in");
    step.actionLabel = QStringLiteral("Sign in");
    step.actionKind = SetupAction::SignIn;
    step.next = failed ? s.signInError : kSignInNext;
    step.address = s.signInAddress;
  }
  return step;
}

SetupStep listeningStep(const SetupState& s) {
  SetupStep step = named(QStringLiteral("listening"), QStringLiteral("Vesh Agent is running on this computer"));
  step.required = true;
  step.next = QStringLiteral("Vesh Agent can't listen for your agents yet.");
  // The step is ready exactly when engineError is empty. Otherwise that text becomes the status,
  // and Retry restarts listening.
  step.ready = s.engineError.isEmpty();
  if (step.ready) {
    step.status = QStringLiteral("Ready");
  } else {
    step.status = s.engineError;
    step.actionLabel = QStringLiteral("Retry");
    step.actionKind = SetupAction::Retry;
  }
  return step;
}

// Agent steps are not required. Instead, isFullySetUp and setupProgress separately demand that at
// least one agent be connected.
SetupStep agentStep(const SetupState& s, AgentKind agent) {
  SetupStep step =
      named(agent == AgentKind::Codex ? QStringLiteral("codex") : QStringLiteral("claude"), app::agentName(agent));
  step.agent = agent;
  step.next = QStringLiteral("Connect Claude Code or Codex so Vesh Agent can follow your sessions.");
  // An agent missing from hookStatus counts as not connected.
  step.ready = s.hookStatus.value(agent, false);
  if (step.ready) {
    step.status = QStringLiteral("Ready");
  } else {
    step.status = QStringLiteral("Not connected");
    step.actionLabel = QStringLiteral("Connect");
    step.actionKind = SetupAction::Connect;
  }
  return step;
}

// Only an active, unmuted account is ready. Muted offers Unmute, and no subscription offers a plan
// with its address. Exhausted credits, offline and signed out offer no button.
SetupStep voiceStep(const SetupState& s) {
  SetupStep step = named(QStringLiteral("voice"), QStringLiteral("Vesh Agent can talk"));
  step.required = true;
  const app::AccountState& a = s.accountState;
  const QString credits = kit::format::number(a.creditsRemaining) + QStringLiteral(" credits");
  switch (a.kind) {
    case Kind::Active:
      if (s.muted) {
        step.status = QStringLiteral("Muted · ") + credits;
        step.actionLabel = QStringLiteral("Unmute");
        step.actionKind = SetupAction::Unmute;
        step.next = QStringLiteral("Spoken updates are muted.");
      } else {
        step.ready = true;
        step.status = credits;
      }
      break;
    case Kind::CreditsExhausted:
      step.status = QStringLiteral("Credits used up");
      step.next = QStringLiteral("This month's voice credits are used up") + app::AppModel::renewalSuffix(a.periodEnd) +
                  QStringLiteral(".");
      break;
    case Kind::Offline:
      step.status = QStringLiteral("Offline");
      step.next = QStringLiteral("Vesh Agent can't reach its server. Check your connection.");
      break;
    case Kind::NoSubscription:
      step.status = QStringLiteral("No plan yet");
      step.actionLabel = QStringLiteral("Choose a plan");
      step.actionKind = SetupAction::Subscribe;
      // When the plans page failed to open, its reason replaces the default line.
      step.next = s.planError.isEmpty() ? QStringLiteral("Choose a plan to turn on the voice.") : s.planError;
      step.address = s.planAddress;
      break;
    case Kind::SignedOut:
      step.status = QStringLiteral("Sign in first");
      step.next = kSignInNext;
      break;
  }
  return step;
}

QVariantList values(const QList<SetupStep>& steps) {
  QVariantList list;
  for (const SetupStep& step : steps) list.append(QVariant::fromValue(step));
  return list;
}

}  // namespace

QString SetupStep::brand() const {
  if (!agent) return {};
  return *agent == AgentKind::Codex ? QStringLiteral("codex") : QStringLiteral("claude");
}

// The blocker is the first unready required step in this order.
QList<SetupStep> setupSteps(const SetupState& state) {
  return {signInStep(state), listeningStep(state), agentStep(state, AgentKind::ClaudeCode),
          agentStep(state, AgentKind::Codex), voiceStep(state)};
}

// An empty map gives false.
bool anyAgentConnected(const QMap<AgentKind, bool>& hookStatus) {
  for (bool installed : hookStatus)
    if (installed) return true;
  return false;
}

bool isFullySetUp(const QList<SetupStep>& steps, const QMap<AgentKind, bool>& hookStatus) {
  for (const SetupStep& step : steps)
    if (step.required && !step.ready) return false;
  return anyAgentConnected(hookStatus);
}

// checks holds the any-agent check first, then one entry per required step (signin, listening,
// voice). For example, with an agent connected, signed in, listening and muted, checks is [true,
// true, true, false] and done is 3.
SetupProgress setupProgress(const QList<SetupStep>& steps, const QMap<AgentKind, bool>& hookStatus) {
  SetupProgress progress;
  progress.checks.append(anyAgentConnected(hookStatus));
  for (const SetupStep& step : steps)
    if (step.required) progress.checks.append(step.ready);
  progress.done = int(progress.checks.count(true));
  // The Claude Code step becomes the blocker only when every required step is ready but no agent
  // is connected. If everything is ready, blocker stays empty.
  for (const SetupStep& step : steps)
    if (step.required && !step.ready) {
      progress.blocker = step;
      return progress;
    }
  if (!progress.checks.first())
    for (const SetupStep& step : steps)
      if (step.agent == AgentKind::ClaudeCode) {
        progress.blocker = step;
        break;
      }
  return progress;
}

QList<SetupStep> checklistRows(const QList<SetupStep>& steps) {
  QList<SetupStep> rows;
  // Rows follow this fixed id order, not the steps' order, and an id with no matching step is
  // skipped.
  for (const char* id : {"claude", "codex", "listening"})
    for (const SetupStep& step : steps)
      if (step.id == QLatin1String(id)) {
        rows.append(step);
        break;
      }
  return rows;
}

SetupModel::SetupModel(QObject* parent) : QObject(parent) {}

QObject* SetupModel::app() const { return app_.data(); }

void SetupModel::setApp(QObject* object) {
  auto* model = qobject_cast<app::AppModel*>(object);
  // A non-AppModel object casts to null. Passing the same model again returns early, so
  // connections are never doubled.
  if (model == app_) return;
  if (app_) disconnect(app_, nullptr, this, nullptr);
  app_ = model;
  if (model) {
    using M = app::AppModel;
    for (auto signal : {&M::accountChanged, &M::hasSessionChanged, &M::accountErrorChanged, &M::signInErrorChanged,
                        &M::planErrorChanged, &M::engineErrorChanged,
                        &M::hookStatusChanged, &M::accountStateChanged, &M::mutedChanged})
      connect(model, signal, this, &SetupModel::changed);
    // Muting is also followed on the preferences object, not only through the model's own
    // mutedChanged.
    connect(&model->preferences(), &app::Preferences::mutedChanged, this, &SetupModel::changed);
  }
  // Emitted even when the model becomes null, so bindings reread and fall back to the empty state.
  emit changed();
}

SetupState SetupModel::state() const {
  // Without a model every field is default, so the sign-in step shows signed out and listening
  // shows ready.
  if (!app_) return {};
  SetupState state;
  state.account = app_->account();
  state.hasSession = app_->hasSession();
  state.accountError = app_->accountError();
  state.signInError = app_->signInError();
  state.signInAddress = app_->signInAddress();
  state.planError = app_->planError();
  state.planAddress = app_->planAddress();
  state.engineError = app_->engineError();
  state.hookStatus = app_->hookStatus();
  state.accountState = app_->accountState();
  state.muted = app_->muted();
  return state;
}

QVariantList SetupModel::steps() const { return values(setupSteps(state())); }
QVariantList SetupModel::checklist() const { return values(checklistRows(setupSteps(state()))); }
bool SetupModel::fullySetUp() const { return isFullySetUp(setupSteps(state()), state().hookStatus); }

QVariantList SetupModel::checks() const {
  QVariantList list;
  for (bool check : setupProgress(setupSteps(state()), state().hookStatus).checks) list.append(check);
  return list;
}

int SetupModel::done() const { return setupProgress(setupSteps(state()), state().hookStatus).done; }

QVariant SetupModel::blocker() const {
  const auto blocker = setupProgress(setupSteps(state()), state().hookStatus).blocker;
  return blocker ? QVariant::fromValue(*blocker) : QVariant();
}

// kind is an int from QML cast to SetupAction. stepId matters only for Connect, where anything but
// "codex" connects Claude Code.
void SetupModel::perform(int kind, const QString& stepId) {
  if (!app_) return;
  switch (SetupAction(kind)) {
    case SetupAction::Connect:
      app_->setHooks(stepId == QLatin1String("codex") ? AgentKind::Codex : AgentKind::ClaudeCode, true);
      return;
    case SetupAction::SignIn: return app_->signIn();
    case SetupAction::ReloadAccount: return app_->refreshAccount();
    // The socket is started again, so a retry can mend what failed.
    case SetupAction::Retry: return app_->restartListening();
    case SetupAction::Subscribe: return app_->openPricing();
    case SetupAction::Unmute: return app_->setMuted(false);
    case SetupAction::None: return;
  }
}

}  // namespace vesh::dashboard

// The setup steps: each step's texts and button for every state it reads,
// when the setup counts as complete, what the banner takes up next, the
// checklist's rows, and the buttons carried out on a model.
#include "app/dashboard/setup_steps.h"
#include "app/config.h"
#include "app/model/app_model.h"
#include "engine/functions.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vesh::dashboard;
using vesh::app::Account;
using vesh::app::AccountState;
using vesh::app::AgentKind;
using Kind = AccountState::Kind;

namespace {

// An Active account with 5000 credits in all; an empty periodEnd leaves the field at its default,
// so callers that omit it get a state with no period end.
AccountState active(qint64 remaining, const QString& periodEnd = {}) {
  AccountState state;
  state.kind = Kind::Active;
  state.creditsRemaining = remaining;
  state.creditsTotal = 5000;
  if (!periodEnd.isEmpty()) state.periodEnd = periodEnd;
  return state;
}

// Any kind with only its period end set and the credit fields at their defaults; used here for
// every account state but Active.
AccountState kind(Kind k, std::optional<QString> periodEnd = std::nullopt) {
  AccountState state;
  state.kind = k;
  state.periodEnd = std::move(periodEnd);
  return state;
}

// Everything in place but what a case changes.
SetupState ready() {
  // The fully set-up baseline: signed in with a session, both agents' hooks on, Active with 1200
  // credits. Each case changes only what it tests from here.
  SetupState s;
  s.account = Account{QStringLiteral("ada@example.com"), QStringLiteral("Ada"), std::nullopt};
  s.hasSession = true;
  s.hookStatus = {{AgentKind::ClaudeCode, true}, {AgentKind::Codex, true}};
  s.accountState = active(1200);
  return s;
}

// A fresh start: no account, session or account state, and both hooks present but off, unlike the
// cleared map some cases use to show that a missing entry also reads as off.
SetupState firstLaunch() {
  SetupState s;
  s.hookStatus = {{AgentKind::ClaudeCode, false}, {AgentKind::Codex, false}};
  return s;
}

// Picks a step by id from setupSteps; an unknown id yields a default SetupStep, which makes the
// comparison fail instead of crashing.
SetupStep step(const SetupState& state, const QString& id) {
  for (const SetupStep& s : setupSteps(state))
    if (s.id == id) return s;
  return {};
}

// A step as one line: ready, status, button, next, and the address to copy
// when there is one.
QString line(const SetupStep& s) {
  // Folds the checked fields into one string so that a single compare covers them all. The action
  // kind is printed as its integer, and the copy address is added only when non-empty, so cases
  // without one end at next.
  return QStringLiteral("%1|%2|%3:%4|%5")
             .arg(s.ready ? "ready" : "not")
             .arg(s.status)
             .arg(s.actionLabel)
             .arg(int(s.actionKind))
             .arg(s.next) +
         (s.address.isEmpty() ? QString() : "|copy " + s.address);
}

// Builds an expected line through the same formatter, so expected and actual strings differ only
// where the step's fields do.
QString line(bool ready, const QString& status, const QString& label, SetupAction action, const QString& next,
             const QString& address = {}) {
  SetupStep s;
  s.ready = ready;
  s.status = status;
  s.actionLabel = label;
  s.actionKind = action;
  s.next = next;
  s.address = address;
  return line(s);
}

// Next texts shared across steps: kSignIn also serves the voice step while signed out, and
// kConnect serves both agent steps.
const QString kSignIn = QStringLiteral("Sign in so Vesh Agent can speak your updates.");
const QString kConnect = QStringLiteral("Connect Claude Code or Codex so Vesh Agent can follow your sessions.");

}  // namespace

class SetupTest : public QObject {
  Q_OBJECT
 private slots:
  void fiveStepsInOrder() {
    QStringList ids, titles;
    QList<bool> required;
    // The comma operators append each step's id, title and required flag together, keeping the
    // three lists aligned.
    for (const SetupStep& s : setupSteps(ready())) ids << s.id, titles << s.title, required << s.required;
    QCOMPARE(ids, (QStringList{"signin", "listening", "claude", "codex", "voice"}));
    QCOMPARE(titles, (QStringList{"Signed in", "Vesh Agent is running on this computer", "Claude Code", "Codex",
                                  "Vesh Agent can talk"}));
    // Neither agent step is required, because either agent alone completes the setup, as the
    // only-codex case in fullySetUpProgressAndBlocker shows.
    QCOMPARE(required, (QList<bool>{true, true, false, false, true}));
    QCOMPARE(step(ready(), "claude").brand(), "claude");
    QCOMPARE(step(ready(), "codex").brand(), "codex");
    // Only the agent steps carry a brand; the voice step's brand is empty.
    QCOMPARE(step(ready(), "voice").brand(), "");
  }

  void eachStepInEachState() {
    struct Case {
      const char* name;
      SetupState state;
      const char* id;
      QString expected;
    };
    // Copies ready() and applies one lambda to it, so each case names only the fields in which it
    // differs.
    auto with = [](auto change) {
      SetupState s = ready();
      change(s);
      return s;
    };
    const QString loading = QString::fromUtf8("Loading account\u2026");
    const QString account = QStringLiteral("Your account didn't load. Check your connection.");
    const QString used = QStringLiteral("This month's voice credits are used up");
    const QString failed = QStringLiteral("Sign-in didn't finish: access denied");
    const QString noBrowser = QStringLiteral("Sign-in couldn't open a browser: copy the address.");
    const QString page = QStringLiteral("https://auth.example.com/auth/v1/authorize?provider=google");
    const QString noPlans = QStringLiteral("No browser opened the plans page: copy the address.");
    const QString plans = QStringLiteral("https://veshagent.com/#pricing");
    // A plans page that could not open leaves both an error and an address to copy.
    const auto plansUnopened = [&](SetupState& s) { s.planError = noPlans, s.planAddress = plans; };
    // The cases pin down precedence: a sign-in error shows only without a session, a loading
    // account wins over it, an address is copied only when the step has a button, and muted counts
    // only while Active.
    const QList<Case> cases = {
        {"signed in", ready(), "signin", line(true, "Ready", "", SetupAction::None, kSignIn)},
        {"account held after the session went", with([](SetupState& s) { s.hasSession = false; }), "signin",
         line(true, "Ready", "", SetupAction::None, kSignIn)},
        {"session, account loading", with([](SetupState& s) { s.account.reset(); }), "signin",
         line(false, loading, "Retry", SetupAction::ReloadAccount, account)},
        {"session, account failed",
         with([](SetupState& s) { s.account.reset(), s.accountError = "timed out"; }), "signin",
         line(false, "Can't reach Vesh Agent", "Retry", SetupAction::ReloadAccount, account)},
        {"no session", firstLaunch(), "signin",
         line(false, "Not signed in", "Sign in", SetupAction::SignIn, kSignIn)},
        {"sign-in failed", with([&](SetupState& s) { s = firstLaunch(), s.signInError = s.accountError = failed; }),
         "signin", line(false, failed, "Sign in", SetupAction::SignIn, failed)},
        {"a sign-in error is not the account's",
         with([&](SetupState& s) { s.account.reset(), s.signInError = failed; }), "signin",
         line(false, loading, "Retry", SetupAction::ReloadAccount, account)},
        {"a sign-in error once signed in", with([&](SetupState& s) { s.signInError = failed; }), "signin",
         line(true, "Ready", "", SetupAction::None, kSignIn)},
        {"sign-in opened no browser",
         with([&](SetupState& s) {
           // Starts from firstLaunch with the same text in both errors and a page address; the
           // step shows that text as status and next and offers the address.
           s = firstLaunch(), s.signInError = s.accountError = noBrowser, s.signInAddress = page;
         }),
         "signin", line(false, noBrowser, "Sign in", SetupAction::SignIn, noBrowser, page)},
        {"a sign-in page left once signed in", with([&](SetupState& s) { s.signInAddress = page; }), "signin",
         line(true, "Ready", "", SetupAction::None, kSignIn)},
        {"listening", ready(), "listening",
         line(true, "Ready", "", SetupAction::None, "Vesh Agent can't listen for your agents yet.")},
        {"socket failed", with([](SetupState& s) { s.engineError = "Not a directory: /x/events.sock"; }),
         "listening",
         line(false, "Not a directory: /x/events.sock", "Retry", SetupAction::Retry,
              "Vesh Agent can't listen for your agents yet.")},
        {"claude connected", ready(), "claude", line(true, "Ready", "", SetupAction::None, kConnect)},
        {"claude off", with([](SetupState& s) { s.hookStatus[AgentKind::ClaudeCode] = false; }), "claude",
         line(false, "Not connected", "Connect", SetupAction::Connect, kConnect)},
        {"no entry counts as off", with([](SetupState& s) { s.hookStatus.clear(); }), "codex",
         line(false, "Not connected", "Connect", SetupAction::Connect, kConnect)},
        {"voice active", ready(), "voice", line(true, "1,200 credits", "", SetupAction::None, "")},
        {"voice active, many credits", with([](SetupState& s) { s.accountState = active(150000); }), "voice",
         line(true, "150,000 credits", "", SetupAction::None, "")},
        {"voice muted", with([](SetupState& s) { s.muted = true; }), "voice",
         line(false, QString::fromUtf8("Muted \u00b7 1,200 credits"), "Unmute", SetupAction::Unmute,
              "Spoken updates are muted.")},
        {"muted matters only when active",
         with([](SetupState& s) { s.muted = true, s.accountState = kind(Kind::NoSubscription); }), "voice",
         line(false, "No plan yet", "Choose a plan", SetupAction::Subscribe, "Choose a plan to turn on the voice.")},
        {"plans page opened no browser",
         with([&](SetupState& s) { s.accountState = kind(Kind::NoSubscription), plansUnopened(s); }), "voice",
         line(false, "No plan yet", "Choose a plan", SetupAction::Subscribe, noPlans, plans)},
        {"credits used up, no period end", with([](SetupState& s) { s.accountState = kind(Kind::CreditsExhausted); }),
         "voice", line(false, "Credits used up", "", SetupAction::None, used + ".")},
        {"credits used up: no button, so no plans page to copy",
         with([&](SetupState& s) { s.accountState = kind(Kind::CreditsExhausted), plansUnopened(s); }), "voice",
         line(false, "Credits used up", "", SetupAction::None, used + ".")},
        {"a plans page left once active", with([&](SetupState& s) { plansUnopened(s); }), "voice",
         line(true, "1,200 credits", "", SetupAction::None, "")},
        {"credits used up, unreadable period end",
         with([](SetupState& s) { s.accountState = kind(Kind::CreditsExhausted, "next tuesday"); }), "voice",
         line(false, "Credits used up", "", SetupAction::None, used + ".")},
        {"offline", with([](SetupState& s) { s.accountState = kind(Kind::Offline); }), "voice",
         line(false, "Offline", "", SetupAction::None, "Vesh Agent can't reach its server. Check your connection.")},
        {"signed out", firstLaunch(), "voice", line(false, "Sign in first", "", SetupAction::None, kSignIn)},
    };
    // On a mismatch the message names the case and prints the actual line, so a failure shows
    // which field moved.
    for (const Case& c : cases) QVERIFY2(line(step(c.state, c.id)) == c.expected, qPrintable(QString(c.name) + ": " + line(step(c.state, c.id))));
  }

  // The date wording is not fixed here, so only the prefix is checked. The endsWith pair makes
  // sure the sentence closes with exactly one period after the date.
  void creditsUsedUpWithRenewalDate() {
    SetupState s = ready();
    s.accountState = kind(Kind::CreditsExhausted, "2026-04-01T00:00:00Z");
    const QString next = step(s, "voice").next;
    QVERIFY2(next.startsWith("This month's voice credits are used up, renewing "), qPrintable(next));
    QVERIFY(next.endsWith('.') && !next.endsWith(".."));
  }

  // done counts four checks, in which the two agents count once, so ready() and the only-codex
  // case both reach 4. The cases show the blocker as the first unready step in list order, for
  // example listening before voice when both fail.
  void fullySetUpProgressAndBlocker() {
    struct Case {
      const char* name;
      SetupState state;
      bool full;
      int done;
      QString blocker;  // "" none
    };
    auto with = [](auto change) {
      SetupState s = ready();
      change(s);
      return s;
    };
    const QList<Case> cases = {
        {"everything", ready(), true, 4, ""},
        {"first launch, listening", firstLaunch(), false, 1, "signin"},
        {"signed in, active, no hooks",
         with([](SetupState& s) { s.hookStatus = {{AgentKind::ClaudeCode, false}, {AgentKind::Codex, false}}; }),
         false, 3, "claude"},
        {"empty hook status", with([](SetupState& s) { s.hookStatus.clear(); }), false, 3, "claude"},
        {"only codex is enough",
         with([](SetupState& s) { s.hookStatus = {{AgentKind::ClaudeCode, false}, {AgentKind::Codex, true}}; }), true,
         4, ""},
        {"muted is never complete", with([](SetupState& s) { s.muted = true; }), false, 3, "voice"},
        {"credits used up", with([](SetupState& s) { s.accountState = kind(Kind::CreditsExhausted); }), false, 3,
         "voice"},
        {"active before the account loaded", with([](SetupState& s) { s.account.reset(); }), false, 3, "signin"},
        {"socket failed first among required",
         with([](SetupState& s) { s.engineError = "x", s.accountState = kind(Kind::Offline); }), false, 2,
         "listening"},
    };
    for (const Case& c : cases) {
      const QList<SetupStep> steps = setupSteps(c.state);
      const SetupProgress progress = setupProgress(steps, c.state.hookStatus);
      QVERIFY2(isFullySetUp(steps, c.state.hookStatus) == c.full, c.name);
      QCOMPARE(progress.checks.size(), 4);
      QVERIFY2(progress.done == c.done, c.name);
      QVERIFY2((progress.blocker ? progress.blocker->id : QString()) == c.blocker, c.name);
    }
    // Active before the account: the voice is ready beside a missing sign-in.
    SetupState early = ready();
    early.account.reset();
    QVERIFY(step(early, "voice").ready);
    QVERIFY(!step(early, "signin").ready);
  }

  // The checklist takes claude, codex and listening in that order, whatever the state.
  void checklistRowsAreThisComputersSteps() {
    for (const SetupState& state : {ready(), firstLaunch()}) {
      QStringList ids;
      for (const SetupStep& s : checklistRows(setupSteps(state))) ids << s.id;
      QCOMPARE(ids, (QStringList{"claude", "codex", "listening"}));
    }
    // An identifier without a step gives no row.
    QList<SetupStep> partial = setupSteps(ready());
    // Index 1 is listening, so its row is dropped and only the two agent rows remain: rows are
    // found by id, and a missing id is skipped.
    partial.removeAt(1);
    QCOMPARE(checklistRows(partial).size(), 2);
  }

  // "Sign in" on a model whose build and settings name no sign-in service:
  // the step says why, in the account error's words, and so does the banner
  // it stands in; a sign-in that ends in an error says that instead, and the
  // next attempt its own reason.
  void signInThatCannotStartSaysWhy() {
    // The expected reason needs no sign-in address at all, which a build with one compiled in
    // cannot give.
    if (vesh::config::kSupabaseUrlDefined) QSKIP("this build names its sign-in service");
    vesh::app::Preferences preferences;
    // An empty setting, so the model has no address from preferences either.
    preferences.setValue(QStringLiteral("supabaseURL"), QString());
    vesh::app::AppModel model(preferences, false);
    SetupModel setup;
    setup.setApp(&model);
    // Counts changed signals to prove that perform re-announced the state the step is read from.
    QSignalSpy changed(&setup, &SetupModel::changed);
    auto signInStep = [&] { return step(setup.state(), "signin"); };
    QCOMPARE(signInStep().status, "Not signed in");

    const QString why = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
    // perform takes the action as an int plus the step id; here sign-in cannot start and the
    // account error is set at once.
    setup.perform(int(SetupAction::SignIn), "signin");
    QCOMPARE(model.accountError(), why);
    QVERIFY(changed.count() > 0);
    QCOMPARE(line(signInStep()), line(false, why, "Sign in", SetupAction::SignIn, why));
    // The banner's blocker is the same step, with the reason as its next text.
    const SetupStep blocker = setup.blocker().value<SetupStep>();
    QCOMPARE(blocker.id, "signin");
    QCOMPARE(blocker.next, why);

    // A callback carrying error_description: the + decodes to a space, and the status names that
    // error until the next attempt.
    model.handle(QStringLiteral("veshagent://auth?error_description=Access+denied"));
    QCOMPARE(signInStep().status, "Sign-in didn't finish: Access denied");
    // A new attempt replaces the callback's error with its own reason, in both status and next.
    setup.perform(int(SetupAction::SignIn), "signin");
    QCOMPARE(signInStep().status, why);
    QCOMPARE(signInStep().next, model.accountError());
  }

  // The buttons on a quiet model: unmute leaves the player alone and turns
  // the voice back on; "Connect" installs only that agent's hooks.
  void buttonsOnTheModel() {
    // Points the model at the built hook program so that Connect has a program to install; it is
    // reset at the end so that later tests start without it.
    vesh::app::AppModel::setHookProgram(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"));
    vesh::app::Preferences preferences;
    // Muted before the model is built, so the setup state starts muted.
    preferences.setMuted(true);
    vesh::app::AppModel model(preferences, false);
    SetupModel setup;
    setup.setApp(&model);
    // An Active report gives the voice step credits to show once it is unmuted.
    model.accountStateReported(vesh::VeshAccountState{vesh::VeshAccountState::Active{1200, 5000, std::nullopt}});
    QCOMPARE(setup.state().muted, true);
    // Unmute writes the preference back, and the voice step returns to showing its credits.
    setup.perform(int(SetupAction::Unmute), "voice");
    QCOMPARE(preferences.muted(), false);
    QCOMPARE(step(setup.state(), "voice").status, "1,200 credits");

    // Connect for codex installs only its hooks; Claude Code's status stays off and its config
    // file is never created.
    setup.perform(int(SetupAction::Connect), "codex");
    QCOMPARE(model.hookError(), QString());
    QCOMPARE(model.hookStatus().value(AgentKind::Codex), true);
    QCOMPARE(model.hookStatus().value(AgentKind::ClaudeCode), false);
    QVERIFY(!QFile::exists(QString::fromStdString(vesh::agent_config_path(vesh::AgentKind::ClaudeCode))));
    QCOMPARE(setup.property("done").toInt(), 3);  // an agent, listening (nothing failed) and the voice
    vesh::app::AppModel::setHookProgram(std::nullopt);
  }
};

QTEST_MAIN(SetupTest)
#include "setup_test.moc"

// Bursts of session lists: the engine's listener hands the model only the
// newest list when the main thread gets to it, whatever came meanwhile, and
// the model's answers go to the next waiting request even before the
// engine's next list has arrived. Through the real listener, engine and hook.
#include "app/model/app_model.h"
#include "app/model/engine_events.h"
#include "app/model/session_lists.h"
#include "engine/engine.h"
#include "support.h"
#include "tests/app/hook_request.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <thread>

using namespace vesh::app;

namespace {

using Status = vesh::VeshSessionStatus;

vesh::VeshSession row(int n, Status status) {
  vesh::VeshSession s;
  s.key = "claude-code:s" + std::to_string(n);
  s.agent = "Claude";
  s.name = "proj-" + std::to_string(n);
  s.cwd = "/tmp/proj";
  s.status = status;
  s.last_update = "step " + std::to_string(n);
  s.session_id = "s" + std::to_string(n);
  return s;
}

// The n-th list of a burst: n sessions, the newest first.
std::vector<vesh::VeshSession> list(int n) {
  std::vector<vesh::VeshSession> sessions;
  for (int i = n; i >= 1; --i) sessions.push_back(row(i, i % 3 == 0 ? Status::Done : Status::Working));
  return sessions;
}

QList<Session> asModel(const std::vector<vesh::VeshSession>& sessions) {
  QList<Session> out;
  for (const auto& s : sessions) out << Session::from(s);
  return out;
}

void quiet(Preferences& preferences) {
  preferences.setMuted(true);
  preferences.setApproveFromNotch(true);
  preferences.setNotifyOnPermission(false);
  preferences.setNotifyOnFinish(false);
  preferences.setAllowRules({});
}

// One hook event from the real hook program, waited for without running the
// event loop.
bool sendEvent(const QJsonObject& payload) {
  QProcess hook;
  hook.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
  if (!hook.waitForStarted()) return false;
  hook.write(QJsonDocument(payload).toJson(QJsonDocument::Compact));
  hook.closeWriteChannel();
  return hook.waitForFinished(60'000) && hook.exitStatus() == QProcess::NormalExit && hook.exitCode() == 0;
}

// Waits, without running the event loop, until the engine's own table holds
// `count` sessions of which `working` are working.
bool engineHolds(vesh::Engine& engine, std::size_t count, std::size_t working) {
  for (int i = 0; i < 6000; ++i) {
    const auto sessions = engine.sessions();
    const auto busy = std::count_if(sessions.cbegin(), sessions.cend(),
                                    [](const vesh::VeshSession& s) { return s.status == Status::Working; });
    if (sessions.size() == count && std::size_t(busy) == working) return true;
    QThread::msleep(10);
  }
  return false;
}

class BurstsTest : public QObject {
  Q_OBJECT

  QTemporaryDir project_;

 private slots:
  void initTestCase() {
    support::pointSettingsAtStandin();
    QVERIFY(project_.isValid());
  }

  // Lists that come while the main thread is busy are applied once, as the
  // newest of them; a list that comes during or after that apply is applied
  // again on a later turn, so the last state is never lost.
  void aBurstIsAppliedOnceAsItsNewest() {
    Preferences preferences;
    quiet(preferences);
    AppModel model(preferences, false);
    auto events = std::make_shared<EngineEvents>();
    events->attach(&model);
    int applied = 0;
    connect(&model, &AppModel::sessionsChanged, this, [&] { ++applied; });

    struct Burst {
      const char* name;
      int threads;  // each sends lists 1..50 of its own, then the final list comes last
      int final;
    };
    const Burst bursts[] = {{"one list", 0, 3}, {"one thread", 1, 7}, {"four threads at once", 4, 9}};
    for (const auto& burst : bursts) {
      applied = 0;
      std::vector<std::thread> threads;
      for (int t = 0; t < burst.threads; ++t)
        threads.emplace_back([&events, t] {
          for (int n = 1; n <= 50; ++n) events->sessions_changed(vesh::share(list(20 + 10 * t + n % 10)));
        });
      for (auto& t : threads) t.join();
      events->sessions_changed(vesh::share(list(burst.final)));
      QCOMPARE(applied, 0);  // nothing is applied from an engine call
      QCoreApplication::processEvents();
      QVERIFY2(applied == 1, burst.name);
      QVERIFY2(model.sessions() == asModel(list(burst.final)), burst.name);
      QCoreApplication::processEvents();
      QVERIFY2(applied == 1, burst.name);
    }

    // The engine reports again while the model applies a list (as after its
    // own answer): that list waits for the next turn and is not lost.
    applied = 0;
    bool again = true;
    connect(&model, &AppModel::sessionsChanged, this, [&] {
      if (std::exchange(again, false)) events->sessions_changed(vesh::share(list(2)));
    });
    events->sessions_changed(vesh::share(list(5)));
    QCoreApplication::processEvents();
    QCOMPARE(applied, 1);
    QCOMPARE(model.sessions(), asModel(list(5)));
    QTRY_COMPARE_WITH_TIMEOUT(applied, 2, 60'000);
    QCOMPARE(model.sessions(), asModel(list(2)));
  }

  // The listener converts each list against the one before: a text that did
  // not change is handed over as the same shared string (so the model
  // compares and copies an 8 MB request in constant time), whatever changed
  // is converted afresh, and every list equals a fresh conversion.
  void unchangedTextIsSharedWithTheListBefore() {
    std::vector<vesh::VeshSession> first = list(3);
    first[0].pending = vesh::VeshPendingApproval{1, "Bash", "echo " + std::string(1 << 20, 'x'), "run a command", 1, {}};
    first[0].last_prompt = std::string(1 << 20, 'p');
    first[0].activity = vesh::VeshActivity{"Bash", "make all", 5};
    using Change = std::function<void(std::vector<vesh::VeshSession>&)>;
    struct Case {
      const char* name;
      Change change;
      bool subjectShared;
      bool promptShared;
    };
    const Case cases[] = {
        {"the same list", [](auto&) {}, true, true},
        {"its status", [](auto& l) { l[0].status = Status::NeedsYou; }, true, true},
        {"another session", [](auto& l) { l[1].last_update = "moved on"; }, true, true},
        {"its activity", [](auto& l) { l[0].activity->line = "make test"; }, true, true},
        {"its prompt", [](auto& l) { l[0].last_prompt += "q"; }, true, false},
        {"a new request",
         [](auto& l) {
           auto request = *l[0].pending;
           request.id = 2;
           l[0].pending = request;
         },
         false, true},
        {"the order", [](auto& l) { std::reverse(l.begin(), l.end()); }, true, true},
        {"a session gone", [](auto& l) { l.pop_back(); }, true, true},
    };
    for (const Case& c : cases) {
      SessionLists lists;
      const QList<Session> before = lists.convert(vesh::share(first));
      QVERIFY2(before == asModel(first), c.name);
      std::vector<vesh::VeshSession> next = first;
      c.change(next);
      const QList<Session> after = lists.convert(vesh::share(next));
      QVERIFY2(after == asModel(next), c.name);
      const auto same = std::find_if(after.cbegin(), after.cend(), [&](const Session& s) { return s.key == before[0].key; });
      QVERIFY2(same != after.cend() && same->pending, c.name);
      QVERIFY2((same->pending->subject.constData() == before[0].pending->subject.constData()) == c.subjectShared, c.name);
      QVERIFY2((same->lastPrompt.constData() == before[0].lastPrompt.constData()) == c.promptShared, c.name);
      QVERIFY2(same->cwd.constData() == before[0].cwd.constData(), c.name);
    }
  }

  // The real hook starting sessions and running tools while the main thread
  // is busy: one apply, equal to the engine's own table, and the sessions'
  // ends leave the model empty.
  void aHookBurstReachesTheModelAsOneList() {
    Preferences preferences;
    quiet(preferences);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QCoreApplication::processEvents();
    int applied = 0;
    connect(&model, &AppModel::sessionsChanged, this, [&] { ++applied; });

    constexpr int kSessions = 12;
    const QString cwd = project_.path();
    for (int i = 0; i < kSessions; ++i) {
      const QString id = QStringLiteral("burst-%1").arg(i);
      QVERIFY(sendEvent({{"hook_event_name", "SessionStart"}, {"session_id", id}, {"cwd", cwd}}));
      QVERIFY(sendEvent({{"hook_event_name", "PreToolUse"},
                         {"session_id", id},
                         {"cwd", cwd},
                         {"tool_name", "Bash"},
                         {"tool_input", QJsonObject{{"command", QStringLiteral("make step-%1").arg(i)}}}}));
    }
    QVERIFY(engineHolds(*model.engine(), kSessions, kSessions));
    QCOMPARE(applied, 0);
    // The last list's hand-over is posted just after the table changes, which
    // on a loaded machine can come later still: the first turns of the loop
    // may find nothing, and the one that finds it applies one list.
    for (int i = 0; i < 6000 && applied == 0; ++i) {
      QCoreApplication::processEvents();
      if (applied == 0) QThread::msleep(10);
    }
    QCOMPARE(applied, 1);
    QCOMPARE(model.sessions(), asModel(model.engine()->sessions()));
    QCOMPARE(model.sessions().size(), kSessions);

    for (int i = 0; i < kSessions; ++i)
      QVERIFY(sendEvent({{"hook_event_name", "SessionEnd"},
                         {"session_id", QStringLiteral("burst-%1").arg(i)},
                         {"cwd", cwd}}));
    QTRY_VERIFY_WITH_TIMEOUT(model.sessions().isEmpty(), 60'000);
    QVERIFY(applied <= 2 + kSessions);
  }

  // Answers given faster than the engine's lists arrive (hot keys pressed in
  // a row): each goes to the next waiting request, none to one answered
  // already, and every hook gets its answer.
  void answersOutrunTheLists() {
    Preferences preferences;
    quiet(preferences);
    AppModel model(preferences, true);
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    const QString cwd = project_.path();
    std::vector<std::unique_ptr<support::Hook>> hooks;
    for (int i = 0; i < 3; ++i)
      hooks.push_back(std::make_unique<support::Hook>(QStringLiteral("quick-%1").arg(i), cwd, QStringLiteral("Bash"),
                                                      QStringLiteral("make quick-%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(model.pendingApprovals().size(), 3, 60'000);

    // No list comes between the answers.
    for (int i = 0; i < 3; ++i) {
      const QList<Session> waiting = model.pendingApprovals();
      QCOMPARE(waiting.size(), 3 - i);
      model.decide(waiting.first(), AppModel::ApprovalChoice::Allow);
    }
    QVERIFY(model.pendingApprovals().isEmpty());
    for (auto& hook : hooks) QCOMPARE(hook->output(), support::kAllowLine);
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(model.sessions().cbegin(), model.sessions().cend(),
                                          [](const Session& s) { return s.pending.has_value(); }),
                             60'000);
    QVERIFY(model.pendingApprovals().isEmpty());
  }
};

}  // namespace

QTEST_MAIN(BurstsTest)
#include "bursts_test.moc"

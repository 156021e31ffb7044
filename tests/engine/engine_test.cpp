#include "engine/engine.h"
#include "engine/functions.h"
#include "core/usage/usage.h"
#include "core/util/file_limit.h"
#include "core/util/text.h"

#include "tests/support/concat.h"
#include "tests/support/process.h"
#include "tests/support/standin.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <set>
#include <thread>

namespace vesh {
namespace {

using namespace std::chrono_literals;
using testing::run_process;
using testing::Standin;
using testing::TempDir;

const std::string kHook = VESH_HOOK_BINARY;

// Records every callback; tests wait for what they expect.
class RecordingListener : public EngineListener {
 public:
  // Called on each line after it is recorded, outside the lock.
  void set_on_speak(std::function<void(const VeshUtterance&)> f) {
    std::lock_guard lock(mutex_);
    on_speak_ = std::move(f);
  }

  void speak(VeshUtterance u) override {
    std::function<void(const VeshUtterance&)> after;
    {
      std::lock_guard lock(mutex_);
      spoken.push_back(u);
      after = on_speak_;
      changed_.notify_all();
    }
    if (after) after(u);
  }
  // Runs at the start of each session-list or account-state call, outside the lock.
  void set_before_list(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    before_list_ = std::move(f);
  }
  void set_before_state(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    before_state_ = std::move(f);
  }

  void sessions_changed(SessionList list) override {
    std::vector<VeshSession> s;
    for (const auto& session : list) s.push_back(*session);
    Call call(in_list_, overlapped);
    std::function<void()> before;
    {
      std::lock_guard lock(mutex_);
      before = before_list_;
    }
    if (before) before();
    std::lock_guard lock(mutex_);
    if (latest_only) session_lists.clear();
    session_lists.push_back(std::move(s));
    changed_.notify_all();
  }
  void account_state_changed(VeshAccountState state) override {
    Call call(in_state_, overlapped);
    std::function<void()> before;
    {
      std::lock_guard lock(mutex_);
      before = before_state_;
    }
    if (before) before();
    std::lock_guard lock(mutex_);
    states.push_back(std::move(state));
    changed_.notify_all();
  }
  void session_changed(std::optional<std::string> json) override {
    std::lock_guard lock(mutex_);
    sessions_json.push_back(std::move(json));
    changed_.notify_all();
  }
  void note(std::string text) override {
    std::lock_guard lock(mutex_);
    notes.push_back(std::move(text));
    changed_.notify_all();
  }

  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(mutex_);
    return f();
  }
  // The latest list's entry for `key`, if any. Call under the lock.
  const VeshSession* latest(const std::string& key) const {
    if (session_lists.empty()) return nullptr;
    for (const auto& s : session_lists.back())
      if (s.key == key) return &s;
    return nullptr;
  }

  std::vector<VeshUtterance> spoken;
  std::vector<std::vector<VeshSession>> session_lists;
  std::vector<VeshAccountState> states;
  std::vector<std::optional<std::string>> sessions_json;
  std::vector<std::string> notes;
  // Keep the latest list only (a test of hundreds of sessions).
  std::atomic<bool> latest_only{false};
  // Two calls of the same kind ran at once.
  std::atomic<bool> overlapped{false};

 private:
  struct Call {
    Call(std::atomic<int>& running, std::atomic<bool>& overlapped) : running(running) {
      if (running.fetch_add(1) > 0) overlapped = true;
    }
    ~Call() { running.fetch_sub(1); }
    std::atomic<int>& running;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void(const VeshUtterance&)> on_speak_;
  std::function<void()> before_list_;
  std::function<void()> before_state_;
  std::atomic<int> in_list_{0};
  std::atomic<int> in_state_{0};
};

// Holds the first call that reaches it until opened.
struct Gate {
  void pass() {
    if (used.exchange(true)) return;
    entered.set_value();
    open.wait();
  }
  std::promise<void> entered;
  std::promise<void> opened;
  std::shared_future<void> open = opened.get_future().share();
  std::atomic<bool> used{false};
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { start_engine({}); }

  // A fresh engine with this timing, signed in and listening on `socket`.
  void start_engine(EngineTiming timing) {
    if (engine) engine->stop();
    BackendConfig config;
    config.api_base_url = standin.url();
    config.auth_base_url = standin.url();
    config.auth_key = testing::kStandinAuthKey;
    config.request_timeout = 10s;
    config.connect_timeout = 5s;
    listener = std::make_shared<RecordingListener>();
    engine = Engine::create(listener, config, std::move(timing));
    auto s = standin.session(4'000'000'000);
    engine->set_session(json::dump(s));
    auto started = engine->start(socket.string());
    ASSERT_TRUE(started) << started.error().display();
    EXPECT_EQ(*started, socket.string());
  }

  testing::ProcessResult hook(const std::string& agent, const json::Value& payload) {
    return run_process({kHook, agent}, json::dump(payload), {{"VESHAGENT_SOCKET", socket.string()}});
  }

  json::Value payload(std::string event, std::string session, json::Value more = json::Value::object()) {
    json::Value p = {{"hook_event_name", std::move(event)}, {"session_id", std::move(session)},
                     {"cwd", (dir / "app").string()}};
    for (auto& [k, v] : more.items()) p[k] = v;
    return p;
  }

  json::Value bash_request(std::string session, std::string command) {
    return payload("PermissionRequest", std::move(session),
                   {{"tool_name", "Bash"}, {"tool_input", {{"command", std::move(command)}}}});
  }

  // A permission request for a shell command, as the hook program would send it.
  AgentEvent shell_approval(Agent agent, std::string session, std::string command) {
    AgentEvent e;
    e.agent = agent;
    e.session_id = std::move(session);
    e.cwd = (dir / "app").string();
    e.location.project = "app";
    e.kind = EventKind::ApprovalNeeded{"Bash", "run " + command};
    e.extra.subject = std::move(command);
    return e;
  }

  // Waits until the session's latest state satisfies `check`.
  bool wait_session(const std::string& key, const std::function<bool(const VeshSession&)>& check,
                    std::chrono::milliseconds limit = 15s) {
    return listener->wait([&] {
      const VeshSession* s = listener->latest(key);
      return s && check(*s);
    }, limit);
  }

  // A hook's connection with its request sent, held open as a waiting hook holds it.
  UniqueFd send_request(AgentEvent e) {
    e.extra.awaits_decision = true;
    UniqueFd conn(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(conn.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    const std::string line = e.to_line() + "\n";
    EXPECT_EQ(::send(conn.get(), line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    return conn;
  }

  std::optional<std::uint64_t> pending_id(const std::string& key) {
    std::optional<std::uint64_t> id;
    wait_session(key, [&](const VeshSession& s) {
      if (s.pending) id = s.pending->id;
      return s.pending.has_value();
    });
    return id;
  }

  TempDir dir;
  std::filesystem::path socket = dir / "run/events.sock";
  Standin standin;
  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::shared_ptr<Engine> engine;
};

const std::string kAllowLine =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})" "\n";
const std::string kDenyLine =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"Denied from Vesh Agent."}}})"
    "\n";

TEST_F(EngineTest, ATurnThroughTheRealHookEndsInOneSpokenLine) {
  const std::string key = "claude-code:turn";
  auto prompt = payload("UserPromptSubmit", "turn", {{"prompt", "fix the tests"}});
  ASSERT_EQ(hook("claude-code", prompt).exit_code, 0);
  ASSERT_TRUE(wait_session(key, [](const VeshSession& s) {
    return s.status == VeshSessionStatus::Working && s.last_update == "Working\u2026" && s.last_prompt == "fix the tests";
  }));

  hook("claude-code", payload("PreToolUse", "turn", {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}}));
  ASSERT_TRUE(wait_session(key, [](const VeshSession& s) { return s.activity && s.activity->line == "Bash npm test"; }));

  hook("claude-code", payload("Stop", "turn", {{"last_assistant_message", "All tests pass."}}));
  ASSERT_TRUE(wait_session(key, [](const VeshSession& s) {
    return s.status == VeshSessionStatus::Done && s.last_message == "All tests pass." && !s.activity;
  }));
  ASSERT_TRUE(listener->wait([&] { return listener->spoken.size() == 1; }));
  auto line = listener->locked([&] { return listener->spoken[0]; });
  EXPECT_EQ(line.session_key, key);
  EXPECT_EQ(line.kind, VeshSpeechKind::Summary);
  EXPECT_EQ(line.text, "Claude finished in app.");
  EXPECT_FALSE(line.audio.empty());
  auto speak = standin.requests("/v1/speak");
  ASSERT_EQ(speak.size(), 1u);
  EXPECT_EQ(speak[0]["json"]["final_message"], "All tests pass.");
  EXPECT_EQ(speak[0]["json"]["name"], "app");
  // The service's answer carried credits.
  EXPECT_TRUE(listener->locked([&] {
    return !listener->states.empty() && std::holds_alternative<AccountState::Active>(listener->states.back().value);
  }));
}

TEST_F(EngineTest, OneLineAtATimeUntilPlaybackFinishes) {
  engine->set_voice("  ");
  hook("codex", payload("Stop", "a", {{"last_assistant_message", "Done with a."}}));
  hook("claude-code", payload("Stop", "b", {{"last_assistant_message", "Done with b."}}));
  ASSERT_TRUE(standin.wait_for("/v1/speak", 2));
  ASSERT_TRUE(listener->wait([&] { return listener->spoken.size() == 1; }));
  std::this_thread::sleep_for(300ms);  // both renders are back; still only one line out
  EXPECT_EQ(listener->locked([&] { return listener->spoken.size(); }), 1u);
  for (const auto& r : standin.requests("/v1/speak")) EXPECT_FALSE(r["json"].contains("voice"));

  engine->speech_finished();
  ASSERT_TRUE(listener->wait([&] { return listener->spoken.size() == 2; }));
  auto keys = listener->locked([&] { return std::set{listener->spoken[0].session_key, listener->spoken[1].session_key}; });
  EXPECT_EQ(keys, (std::set<std::string>{"codex:a", "claude-code:b"}));
  engine->speech_finished();

  // Muting empties the queue and drops what is rendered meanwhile.
  engine->set_voice("v-42");
  standin.script("/v1/speak", json::Value::array({{{"hold", "go"}}}));
  hook("codex", payload("Stop", "c", {{"last_assistant_message", "Done with c."}}));
  ASSERT_TRUE(standin.wait_for("/v1/speak", 3));
  engine->set_muted(true);
  EXPECT_TRUE(engine->is_muted());
  standin.release("go");
  std::this_thread::sleep_for(500ms);
  engine->set_muted(false);
  engine->speech_finished();
  EXPECT_EQ(listener->locked([&] { return listener->spoken.size(); }), 2u);
  EXPECT_EQ(standin.requests("/v1/speak").back()["json"]["voice"], "v-42");
}

TEST_F(EngineTest, AllowRuleAnswersAtOnceAndNothingElseHappens) {
  engine->set_allow_rules({{"Bash", "npm *"}});
  auto r = hook("claude-code", bash_request("ruled", "npm test"));
  EXPECT_EQ(r.out, kAllowLine);
  EXPECT_EQ(r.exit_code, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(listener->locked([&] { return listener->session_lists.empty(); }));
  EXPECT_TRUE(engine->sessions().empty());
  EXPECT_TRUE(standin.requests("/v1/speak").empty());
}

TEST_F(EngineTest, DecisionsReachTheWaitingHook) {
  struct Case {
    VeshDecision decision;
    std::string out;
    VeshSessionStatus status;
    std::string update;
  } cases[] = {
      {VeshDecision::Allow, kAllowLine, VeshSessionStatus::Working, "Working\u2026"},
      {VeshDecision::Deny, kDenyLine, VeshSessionStatus::Working, "Working\u2026"},
      {VeshDecision::Ask, "", VeshSessionStatus::NeedsYou, "Needs approval to run make deploy"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string session = "decide-" + std::to_string(n++);
    const std::string key = "codex:" + session;
    auto running = std::async(std::launch::async, [&] { return hook("codex", bash_request(session, "make deploy")); });
    auto id = pending_id(key);
    ASSERT_TRUE(id);
    auto s = listener->locked([&] { return *listener->latest(key); });
    EXPECT_EQ(s.status, VeshSessionStatus::NeedsYou);
    EXPECT_EQ(s.pending->tool, "Bash");
    EXPECT_EQ(s.pending->subject, "make deploy");
    EXPECT_EQ(s.pending->action, "run make deploy");

    EXPECT_TRUE(engine->decide(*id, c.decision));
    auto r = running.get();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_TRUE(wait_session(key, [&](const VeshSession& s) { return !s.pending; }));
    s = listener->locked([&] { return *listener->latest(key); });
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.last_update, c.update);
    EXPECT_FALSE(engine->decide(*id, c.decision));  // answered once only
  }
}

// The user answers and quits at once: the answer still reaches the hook,
// whether the engine is stopped first or only released. Several rounds, as
// the answer is lost only when it is still queued when the engine goes.
TEST_F(EngineTest, AnAnswerGivenJustBeforeQuittingReachesTheHook) {
  for (const bool stop_first : {false, true}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(::testing::Message() << (stop_first ? "stopped, then released" : "released") << ", round " << round);
      start_engine({});
      const std::string session = "quit-" + std::to_string(round);
      auto running = std::async(std::launch::async, [&] { return hook("codex", bash_request(session, "make deploy")); });
      auto id = pending_id("codex:" + session);
      ASSERT_TRUE(id);
      ASSERT_TRUE(engine->decide(*id, VeshDecision::Allow));
      if (stop_first) engine->stop();
      engine.reset();
      auto r = running.get();
      EXPECT_EQ(r.out, kAllowLine);
      EXPECT_EQ(r.exit_code, 0);
      // The last reference may have been the engine thread's own, so the
      // engine can still be ending there; the next round binds its socket.
      std::weak_ptr<RecordingListener> old = listener;
      listener.reset();
      for (auto until = std::chrono::steady_clock::now() + 60s; !old.expired() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(old.expired());
    }
  }
}

// A second request from the same session takes the first one's place: the
// first hook is told to ask in its own way at once; other sessions' requests
// keep waiting.
TEST_F(EngineTest, ARequestReplacedByTheNextOneIsAnsweredAsk) {
  auto other = std::async(std::launch::async, [&] { return hook("codex", bash_request("beside", "make lint")); });
  auto other_id = pending_id("codex:beside");
  ASSERT_TRUE(other_id);
  auto first = std::async(std::launch::async, [&] { return hook("codex", bash_request("twice", "make build")); });
  auto first_id = pending_id("codex:twice");
  ASSERT_TRUE(first_id);
  auto second = std::async(std::launch::async, [&] { return hook("codex", bash_request("twice", "make deploy")); });
  ASSERT_TRUE(wait_session("codex:twice", [&](const VeshSession& s) { return s.pending && s.pending->id != *first_id; }));

  ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
  auto r = first.get();
  EXPECT_EQ(r.out, "");  // ask: the agent's own prompt takes over
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(engine->decide(*first_id, VeshDecision::Allow));
  EXPECT_EQ(other.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout);

  auto s = listener->locked([&] { return *listener->latest("codex:twice"); });
  EXPECT_EQ(s.pending->subject, "make deploy");
  EXPECT_TRUE(engine->decide(s.pending->id, VeshDecision::Allow));
  EXPECT_EQ(second.get().out, kAllowLine);
  EXPECT_TRUE(engine->decide(*other_id, VeshDecision::Deny));
  EXPECT_EQ(other.get().out, kDenyLine);
}

// A later event of the session that clears its request answers the waiting
// hook at once with ask, instead of leaving the agent blocked until the
// hook's own time-out; another session's request keeps waiting.
TEST_F(EngineTest, ARequestClearedByALaterEventIsAnsweredAsk) {
  auto other = std::async(std::launch::async, [&] { return hook("codex", bash_request("aside", "make lint")); });
  auto other_id = pending_id("codex:aside");
  ASSERT_TRUE(other_id);
  struct Case {
    std::string event;
    json::Value more;
  } cases[] = {
      {"UserPromptSubmit", {{"prompt", "do something else"}}},
      {"Stop", {{"last_assistant_message", "Stopped."}}},
      {"StopFailure", {{"error", "overloaded"}}},
      {"PermissionRequest", {{"tool_name", "AskUserQuestion"}, {"tool_input", {{"questions", {{{"question", "Which?"}}}}}}}},
      {"SessionEnd", json::Value::object()},
  };
  for (const auto& c : cases) {
    const std::string session = "cleared-" + c.event;
    const std::string key = "claude-code:" + session;
    auto waiting = std::async(std::launch::async, [&] { return hook("claude-code", bash_request(session, "make deploy")); });
    auto id = pending_id(key);
    ASSERT_TRUE(id) << c.event;

    EXPECT_EQ(hook("claude-code", payload(c.event, session, c.more)).exit_code, 0) << c.event;
    ASSERT_TRUE(listener->wait([&] {
      const VeshSession* s = listener->latest(key);
      return !s || !s->pending;
    })) << c.event;
    EXPECT_EQ(waiting.wait_for(60s), std::future_status::ready) << c.event << ": the hook still waits";
    // Answered once only; were it still held, this answer frees the hook
    // rather than leaving the test to wait out its time-out.
    EXPECT_FALSE(engine->decide(*id, VeshDecision::Allow)) << c.event;
    auto r = waiting.get();
    EXPECT_EQ(r.out, "") << c.event;  // ask: the agent's own prompt takes over
    EXPECT_EQ(r.exit_code, 0) << c.event;
  }
  EXPECT_EQ(other.wait_for(0ms), std::future_status::timeout);
  EXPECT_TRUE(engine->decide(*other_id, VeshDecision::Deny));
  EXPECT_EQ(other.get().out, kDenyLine);
}

// "Always allow" on a patch must see every file it touches, not just the first.
TEST_F(EngineTest, APatchRequestCarriesEveryFileItTouches) {
  const std::string patch =
      "*** Begin Patch\n*** Update File: src/a.rs\n@@\n-x\n+y\n*** Add File: ../outside/b.rs\n+z\n*** End Patch";
  auto running = std::async(std::launch::async, [&] {
    return hook("codex", payload("PermissionRequest", "patch",
                                 {{"tool_name", "apply_patch"}, {"tool_input", {{"command", patch}}}}));
  });
  auto id = pending_id("codex:patch");
  ASSERT_TRUE(id);
  auto s = listener->locked([&] { return *listener->latest("codex:patch"); });
  EXPECT_EQ(s.pending->tool, "apply_patch");
  EXPECT_EQ(s.pending->paths, (std::vector<std::string>{"src/a.rs", "../outside/b.rs"}));
  EXPECT_EQ(suggest_allow_rule(s.pending->tool, s.pending->subject, (dir / "app").string(), s.pending->paths),
            std::nullopt);
  EXPECT_TRUE(engine->decide(*id, VeshDecision::Deny));
  EXPECT_EQ(running.get().out, kDenyLine);
}

TEST_F(EngineTest, AHookThatGivesUpTakesItsRequestAlong) {
  AgentEvent e = shell_approval(Agent::ClaudeCode, "gone", "rm -rf build");
  standin.script("/v1/speak", json::Value::array({{{"hold", "late"}}}));  // the line is still rendering
  EXPECT_EQ(bus::request_decision(socket, e, 300ms), std::nullopt);
  ASSERT_TRUE(wait_session("claude-code:gone", [](const VeshSession& s) { return !s.pending; }));
  auto s = listener->locked([&] { return *listener->latest("claude-code:gone"); });
  EXPECT_EQ(s.status, VeshSessionStatus::NeedsYou);
  EXPECT_FALSE(engine->decide(1, VeshDecision::Allow));
  // Its approval line is not spoken about a request that no longer exists.
  standin.release("late");
  std::this_thread::sleep_for(300ms);
  engine->speech_finished();
  EXPECT_TRUE(listener->locked([&] {
    return std::ranges::none_of(listener->spoken, [](const VeshUtterance& u) { return u.kind == VeshSpeechKind::Approval; });
  }));
}

TEST_F(EngineTest, AnAnswerThatCannotBeDeliveredChangesNothingButTheRequest) {
  standin.script("/v1/speak", json::Value::array({{{"hold", "late"}}}));
  UniqueFd conn = send_request(shell_approval(Agent::Codex, "deaf", "make"));
  auto id = pending_id("codex:deaf");
  ASSERT_TRUE(id);
  ::shutdown(conn.get(), SHUT_RD);  // the hook no longer reads: the answer cannot arrive

  // Handed over at once; the write fails later, on the engine's thread.
  EXPECT_TRUE(engine->decide(*id, VeshDecision::Allow));
  ASSERT_TRUE(wait_session("codex:deaf", [](const VeshSession& s) { return !s.pending; }));
  auto s = listener->locked([&] { return *listener->latest("codex:deaf"); });
  EXPECT_EQ(s.status, VeshSessionStatus::NeedsYou);  // not back to work as if allowed
  EXPECT_EQ(s.last_update, "Needs approval to run make");
  conn.reset();
  standin.release("late");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(listener->locked([&] { return listener->spoken.empty(); }));
}

TEST_F(EngineTest, RenderFailuresBecomeAccountStates) {
  struct Case {
    std::string answer;
    std::function<bool(const AccountState&)> check;
  } cases[] = {
      {R"({"status":402,"json":{"error":"credits_exhausted","period_end":"2031-01-01"}})",
       [](const AccountState& s) {
         auto* e = std::get_if<AccountState::CreditsExhausted>(&s.value);
         return e && e->period_end == "2031-01-01";
       }},
      {R"({"status":402,"json":{"error":"payment_required"}})",
       [](const AccountState& s) { return std::holds_alternative<AccountState::NoSubscription>(s.value); }},
      {R"({"status":500,"json":{"error":"voice backend down"}})",
       [](const AccountState& s) {
         auto* e = std::get_if<AccountState::Offline>(&s.value);
         return e && e->message == "voice backend down";
       }},
      {R"({"status":200,"json":{"text":"x","audio_base64":"@mp3","credits_remaining":0,"credits_total":100}})",
       [](const AccountState& s) { return std::holds_alternative<AccountState::CreditsExhausted>(s.value); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    standin.script("/v1/speak", json::Value::array({*json::parse(c.answer)}));
    std::size_t before = listener->locked([&] { return listener->states.size(); });
    ASSERT_TRUE(engine->inject_payload("codex", json::dump(payload("Stop", "r" + std::to_string(n++),
                                                                        {{"last_assistant_message", "ok"}}))));
    ASSERT_TRUE(listener->wait([&] { return listener->states.size() > before; }));
    EXPECT_TRUE(c.check(listener->locked([&] { return listener->states.back(); }))) << c.answer;
    engine->speech_finished();
  }
}

TEST_F(EngineTest, InjectedPayloadsAndFacadeBasics) {
  EXPECT_FALSE(engine->inject_payload("Claude", R"({"hook_event_name":"SessionStart"})"));
  EXPECT_FALSE(engine->inject_payload("codex", "not json"));
  EXPECT_FALSE(engine->inject_payload("codex", R"({"hook_event_name":"Notification"})"));
  EXPECT_TRUE(engine->inject_payload("claude", json::dump(payload("SessionStart", "inj"))));
  auto sessions = engine->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].agent, "Claude");
  EXPECT_EQ(sessions[0].last_update, "Session started");

  engine->set_pinned("claude-code:inj");
  EXPECT_TRUE(listener->locked([&] { return listener->latest("claude-code:inj")->pinned; }));

  // A second start on the same path replaces the first server.
  auto again = engine->start(socket.string());
  ASSERT_TRUE(again);
  EXPECT_EQ(hook("claude-code", payload("SessionStart", "after-restart")).exit_code, 0);
  EXPECT_TRUE(wait_session("claude-code:after-restart", [](const VeshSession&) { return true; }));
  engine->stop();
  EXPECT_FALSE(std::filesystem::exists(socket));
  dir.write("blocker", "x");
  auto blocked = engine->start((dir / "blocker/events.sock").string());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, VeshError::Kind::Io);
}

TEST_F(EngineTest, SignOutReportsSignedOutWhateverTheServiceSays) {
  engine->sign_out();
  EXPECT_TRUE(listener->locked([&] {
    return !listener->sessions_json.empty() && !listener->sessions_json.back() &&
           std::holds_alternative<AccountState::SignedOut>(listener->states.back().value);
  }));
  auto account = engine->fetch_account();
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().display(), "Signed out");
}

TEST_F(EngineTest, ManyHooksAtOnceLoseNothing) {
  constexpr int kHooks = 200;
  std::atomic<bool> done{false};
  std::atomic<int> decided{0};
  // Answers every waiting request from another thread, as the application would.
  std::thread answerer([&] {
    while (!done) {
      for (const auto& s : engine->sessions())
        if (s.pending && engine->decide(s.pending->id, VeshDecision::Allow)) ++decided;
      std::this_thread::sleep_for(5ms);
    }
  });
  listener->set_on_speak([weak = std::weak_ptr<Engine>(engine)](const VeshUtterance&) {
    std::thread([weak] {
      if (auto e = weak.lock()) e->speech_finished();
    }).detach();
  });
  std::vector<std::future<testing::ProcessResult>> runs;
  for (int i = 0; i < kHooks; ++i) {
    const std::string session = testing::concat({"s", std::to_string(i)});
    json::Value p = i % 4 == 0   ? bash_request(session, "make " + std::to_string(i))
                    : i % 4 == 1 ? payload("UserPromptSubmit", session, {{"prompt", "go"}})
                    : i % 4 == 2 ? payload("PreToolUse", session, {{"tool_name", "Read"}, {"tool_input", {{"file_path", "a"}}}})
                                 : payload("SessionStart", session);
    runs.push_back(std::async(std::launch::async, [this, p] { return hook("claude-code", p); }));
  }
  int allowed = 0;
  for (auto& r : runs) {
    auto result = r.get();
    EXPECT_EQ(result.exit_code, 0);
    if (result.out == kAllowLine) ++allowed;
  }
  done = true;
  answerer.join();
  EXPECT_EQ(allowed, kHooks / 4);
  EXPECT_EQ(decided.load(), kHooks / 4);
  ASSERT_TRUE(listener->wait([&] { return engine->sessions().size() == kHooks; }));
  for (const auto& s : engine->sessions()) {
    EXPECT_FALSE(s.pending) << s.key;
    EXPECT_NE(s.status, VeshSessionStatus::NeedsYou) << s.key;
  }
}

// A hook's tool-start line (sent without waiting) and the permission request
// of the same tool call reach the engine together, on two connection threads.
// Whatever order they are handled and delivered in, the application keeps the
// engine's own list: the session waiting with the request.
TEST_F(EngineTest, TheLastListReceivedIsTheEnginesOwn) {
  constexpr int kRounds = 300;
  const std::string key = "claude-code:race";
  engine->set_muted(true);  // no spoken lines to render meanwhile
  // The application's own work on each list, which gives a newer list time to overtake.
  listener->set_before_list([] { std::this_thread::sleep_for(100us); });
  for (int i = 0; i < kRounds; ++i) {
    const std::string command = "make step" + std::to_string(i);
    auto start = AgentEvent::from_hook_payload(
        Agent::ClaudeCode, payload("PreToolUse", "race", {{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}}));
    auto request = AgentEvent::from_hook_payload(Agent::ClaudeCode, bash_request("race", command));
    ASSERT_TRUE(start && request);
    std::latch together(2);
    std::optional<Decision> answer;
    std::thread asking([&] {
      together.arrive_and_wait();
      answer = bus::request_decision(socket, *request, 15s);
    });
    std::thread starting([&] {
      together.arrive_and_wait();
      EXPECT_TRUE(bus::send_event(socket, *start));
    });
    starting.join();

    std::vector<VeshSession> held;
    const bool settled = listener->wait([&] {
      held = engine->sessions();
      const bool both = held.size() == 1 && held[0].pending && held[0].activity &&
                        held[0].activity->line == "Bash " + command;
      return both && !listener->session_lists.empty() && listener->session_lists.back() == held;
    }, 5s);
    const bool pending = held.size() == 1 && held[0].pending;
    const bool shown = listener->locked([&] { return listener->latest(key) && listener->latest(key)->pending; });
    if (pending) {
      EXPECT_TRUE(engine->decide(held[0].pending->id, VeshDecision::Allow));
    }
    asking.join();
    ASSERT_TRUE(settled) << "round " << i << ": the engine holds " << (pending ? "a" : "no")
                         << " request, the last list shows " << (shown ? "a" : "no") << " request";
    EXPECT_EQ(held[0].status, VeshSessionStatus::NeedsYou);
    ASSERT_EQ(answer, Decision::allow()) << "round " << i;
    ASSERT_TRUE(wait_session(key, [](const VeshSession& s) { return !s.pending; }));
  }
  EXPECT_FALSE(listener->overlapped);
}

// The session's end is handled before its own permission request (a large
// request still being read while the end arrives): the request is answered at
// once with no decision and the session stays ended, as it does for any other
// late event. Started again (a resumed session), it asks as usual.
TEST_F(EngineTest, ASessionEndedStaysEndedForItsLateEvents) {
  struct Case {
    std::string event;
    json::Value more;
  } late[] = {
      {"PermissionRequest", {{"tool_name", "Bash"}, {"tool_input", {{"command", "echo " + std::string(1 << 22, 'x')}}}}},
      {"PreToolUse", {{"tool_name", "Bash"}, {"tool_input", {{"command", "make"}}}}},
      {"Stop", {{"last_assistant_message", "Done."}}},
  };
  for (const auto& c : late) {
    const std::string session = "ended-" + c.event;
    const std::string key = "claude-code:" + session;
    ASSERT_EQ(hook("claude-code", payload("SessionStart", session)).exit_code, 0);
    ASSERT_TRUE(wait_session(key, [](const VeshSession&) { return true; }));
    ASSERT_EQ(hook("claude-code", payload("SessionEnd", session)).exit_code, 0);
    ASSERT_TRUE(listener->wait([&] { return !listener->latest(key); })) << c.event;

    auto running = std::async(std::launch::async, [&] { return hook("claude-code", payload(c.event, session, c.more)); });
    // A hook left waiting would sit out its own time-out of minutes.
    ASSERT_EQ(running.wait_for(300s), std::future_status::ready) << c.event << ": the hook still waits";
    const auto r = running.get();
    EXPECT_EQ(r.out, "") << c.event;  // no decision: the agent asks in its own way
    EXPECT_EQ(r.exit_code, 0) << c.event;
    // A later event of another session shows the table as it is now. Sent
    // here rather than by the hook, which ends with 0 whether or not its
    // event was taken, so that one not taken fails as such. It may wait
    // behind the 4 MB line (the hook that gave up writing it is gone before
    // the line is read): as long a ceiling as the request's.
    auto after = AgentEvent::from_hook_payload(Agent::ClaudeCode, payload("SessionStart", "after-" + c.event));
    ASSERT_TRUE(after);
    std::string refusal;
    ASSERT_TRUE(bus::send_event(socket, *after, &refusal)) << c.event << ": " << refusal;
    ASSERT_TRUE(wait_session("claude-code:after-" + c.event, [](const VeshSession&) { return true; }, 300s)) << c.event;
    EXPECT_TRUE(listener->locked([&] { return listener->latest(key) == nullptr; })) << c.event;
    EXPECT_TRUE(std::ranges::none_of(engine->sessions(), [&](const VeshSession& s) { return s.key == key; })) << c.event;
  }

  ASSERT_EQ(hook("claude-code", payload("SessionStart", "ended-Stop")).exit_code, 0);
  auto asking = std::async(std::launch::async, [&] { return hook("claude-code", bash_request("ended-Stop", "make deploy")); });
  auto id = pending_id("claude-code:ended-Stop");
  ASSERT_TRUE(id);
  EXPECT_TRUE(engine->decide(*id, VeshDecision::Allow));
  EXPECT_EQ(asking.get().out, kAllowLine);
}

// Idle sessions leave on the engine's own timer, whatever the speech path is
// doing: the clock is moved past the idle time and nothing else happens. A
// request the idle session still held is answered with no decision.
TEST_F(EngineTest, IdleSessionsLeaveWhateverBecomesOfSpeech) {
  auto clock = std::make_shared<std::atomic<std::uint64_t>>(static_cast<std::uint64_t>(usage::now_ms()));
  start_engine({[clock] { return clock->load(); }, 20ms});
  const json::Value render_failed = json::Value::array(
      {{{"status", 500}, {"json", {{"error", "voice backend down"}}}}, {{"status", 500}, {"json", {{"error", "voice backend down"}}}}});
  struct Case {
    std::string name;
    std::function<void()> setup;
  } cases[] = {
      {"muted", [&] { engine->set_muted(true); }},
      {"signed out", [&] { engine->sign_out(); }},
      {"rendering failing", [&] { standin.script("/v1/speak", render_failed); }},
  };
  for (const auto& c : cases) {
    engine->set_muted(false);
    c.setup();
    const std::string quiet = "quiet-" + std::to_string(&c - cases);
    const std::string asking = "asking-" + std::to_string(&c - cases);
    ASSERT_EQ(hook("codex", payload("Stop", quiet, {{"last_assistant_message", "Done."}})).exit_code, 0) << c.name;
    auto waiting = std::async(std::launch::async, [&] { return hook("codex", bash_request(asking, "make deploy")); });
    ASSERT_TRUE(pending_id("codex:" + asking)) << c.name;
    ASSERT_TRUE(wait_session("codex:" + quiet, [](const VeshSession&) { return true; })) << c.name;

    clock->fetch_add(21'600'000 - 1);  // not yet
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(engine->sessions().size(), 2u) << c.name;

    clock->fetch_add(1);
    EXPECT_TRUE(listener->wait([&] {
      return !listener->latest("codex:" + quiet) && !listener->latest("codex:" + asking);
    }, 300s)) << c.name;
    EXPECT_TRUE(engine->sessions().empty()) << c.name;
    // Under the Codex hook's own wait of 115 s, which it would otherwise sit out.
    ASSERT_EQ(waiting.wait_for(90s), std::future_status::ready) << c.name << ": the hook still waits";
    EXPECT_EQ(waiting.get().out, "") << c.name;
  }
}

TEST_F(EngineTest, ListsAndStatesArriveOneAtATimeNewestLast) {
  const std::string key = "claude-code:slow";
  // A newer list is made while an older one is still being delivered.
  {
    Gate gate;
    listener->set_before_list([&] { gate.pass(); });
    std::thread first([&] { engine->inject_payload("claude", json::dump(payload("SessionStart", "slow"))); });
    gate.entered.get_future().wait();
    EXPECT_TRUE(engine->inject_payload("claude", json::dump(payload("UserPromptSubmit", "slow", {{"prompt", "go"}}))));
    gate.opened.set_value();
    first.join();
    listener->set_before_list(nullptr);
    listener->locked([&] {
      ASSERT_EQ(listener->session_lists.size(), 2u);
      EXPECT_EQ(listener->session_lists[0].at(0).last_update, "Session started");
      EXPECT_EQ(listener->session_lists[1].at(0).last_prompt, "go");
      EXPECT_EQ(listener->session_lists.back(), engine->sessions());
    });
  }
  // A listener may call into the engine while a list is being delivered.
  {
    std::atomic<bool> once{false};
    listener->set_before_list([&] {
      if (!once.exchange(true)) engine->set_pinned(key);
    });
    EXPECT_TRUE(engine->inject_payload("claude", json::dump(payload("UserPromptSubmit", "slow", {{"prompt", "on"}}))));
    listener->set_before_list(nullptr);
    listener->locked([&] {
      ASSERT_EQ(listener->session_lists.size(), 4u);
      EXPECT_FALSE(listener->session_lists[2].at(0).pinned);
      EXPECT_TRUE(listener->session_lists[3].at(0).pinned);
      EXPECT_EQ(listener->session_lists.back(), engine->sessions());
    });
  }
  // An account fetch still reporting while the user signs out.
  {
    Gate gate;
    listener->set_before_state([&] { gate.pass(); });
    std::thread fetching([&] { EXPECT_TRUE(engine->fetch_account()); });
    gate.entered.get_future().wait();
    engine->sign_out();
    gate.opened.set_value();
    fetching.join();
    listener->set_before_state(nullptr);
    listener->locked([&] {
      ASSERT_EQ(listener->states.size(), 2u);
      EXPECT_FALSE(std::holds_alternative<AccountState::SignedOut>(listener->states[0].value));
      EXPECT_TRUE(std::holds_alternative<AccountState::SignedOut>(listener->states[1].value));
    });
  }
  EXPECT_FALSE(listener->overlapped);
}

// Sessions that never end past the table's bound: those idle longest leave,
// one note for the overflow; the session whose request waits stays, and its
// hook gets the user's answer. The clock moves a millisecond per reading, so
// the order of arrival is the order of age.
TEST_F(EngineTest, PastTheBoundTheSessionsIdleLongestLeaveAndARequestStillGetsItsAnswer) {
  auto clock = std::make_shared<std::atomic<std::uint64_t>>(static_cast<std::uint64_t>(usage::now_ms()));
  start_engine({[clock] { return clock->fetch_add(1); }, 60s});
  listener->latest_only = true;
  engine->set_muted(true);
  const std::size_t limit = DispatcherConfig{}.session_limit;
  const auto start = [&](const std::string& session) {
    AgentEvent e;
    e.agent = Agent::ClaudeCode;
    e.session_id = session;
    e.cwd = (dir / "app").string();
    e.kind = EventKind::SessionStarted{};
    ASSERT_TRUE(bus::send_event(socket, e)) << session;
  };

  auto waiting = std::async(std::launch::async, [&] { return hook("codex", bash_request("waiting", "make deploy")); });
  auto id = pending_id("codex:waiting");
  ASSERT_TRUE(id);
  constexpr std::size_t kOver = 40;
  for (std::size_t i = 0; i < limit + kOver; ++i) start("flood-" + std::to_string(i));
  const std::string last = "claude-code:flood-" + std::to_string(limit + kOver - 1);
  // Each list copies every session here: a generous ceiling for a slow build.
  ASSERT_TRUE(listener->wait([&] { return listener->latest(last) != nullptr; }, 300s));

  std::set<std::string> held, expected{"codex:waiting"};
  for (const auto& s : engine->sessions()) held.insert(s.key);
  for (std::size_t i = kOver + 1; i < limit + kOver; ++i) expected.insert("claude-code:flood-" + std::to_string(i));
  EXPECT_EQ(held, expected);
  EXPECT_TRUE(listener->locked([&] { return listener->latest("codex:waiting") && listener->latest("codex:waiting")->pending; }));
  EXPECT_EQ(listener->locked([&] { return listener->notes.size(); }), 1u);

  EXPECT_TRUE(engine->decide(*id, VeshDecision::Allow));
  EXPECT_EQ(waiting.get().out, kAllowLine);

  // A session's end makes room, and the next overflow is told again.
  ASSERT_EQ(hook("claude-code", payload("SessionEnd", "flood-" + std::to_string(limit))).exit_code, 0);
  start("after-0");
  start("after-1");
  ASSERT_TRUE(listener->wait([&] { return listener->latest("claude-code:after-1") != nullptr; }, 300s));
  EXPECT_EQ(engine->sessions().size(), limit);
  EXPECT_EQ(listener->locked([&] { return listener->notes.size(); }), 2u);
}

// Sessions whose requests all wait hold the table over its bound. As the
// requests end, answered or their hooks gone, it comes back down to the bound
// and the lists with it: the sessions idle longest with no request waiting
// leave first, so an answered one (young again) outlasts an idle newcomer and
// a hook gone leaves its old session first. The clock moves a millisecond per
// reading, so the order of arrival is the order of age.
TEST_F(EngineTest, ATableHeldOverItsBoundByWaitingRequestsComesBackDownAsTheyEnd) {
  const std::size_t limit = DispatcherConfig{}.session_limit;
  constexpr std::size_t kOver = 3;
  // A connection for each waiting hook, in the test and in the engine, as the application raises its limit for.
  file_limit::raise();
  if (bus::default_connection_limit() < limit + kOver + 8)
    GTEST_SKIP() << "the descriptor limit holds only " << bus::default_connection_limit() << " connections";
  auto clock = std::make_shared<std::atomic<std::uint64_t>>(static_cast<std::uint64_t>(usage::now_ms()));
  start_engine({[clock] { return clock->fetch_add(1); }, 60s});
  listener->latest_only = true;
  engine->set_muted(true);

  std::map<std::string, UniqueFd> hooks;  // by session key: each waiting hook's connection
  const auto ask = [&](const std::string& session) {
    hooks.emplace("codex:" + session, send_request(shell_approval(Agent::Codex, session, "make " + session)));
  };
  const auto start = [&](const std::string& session) {
    AgentEvent e;
    e.agent = Agent::Codex;
    e.session_id = session;
    e.cwd = (dir / "app").string();
    e.kind = EventKind::SessionStarted{};
    ASSERT_TRUE(bus::send_event(socket, e)) << session;
  };
  const auto answer = [&](const std::string& key) {
    std::optional<std::uint64_t> id;
    for (const auto& s : engine->sessions())
      if (s.key == key && s.pending) id = s.pending->id;
    ASSERT_TRUE(id) << key;
    ASSERT_TRUE(engine->decide(*id, VeshDecision::Allow)) << key;
    // Its hook has the answer, whatever becomes of its session.
    std::string got;
    char buf[256];
    for (pollfd p{hooks.at(key).get(), POLLIN, 0}; got.find('\n') == std::string::npos && ::poll(&p, 1, 60'000) == 1;) {
      const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(Decision::from_line(text::trim(got)), Decision::allow()) << key;
    hooks.erase(key);
  };
  const auto hang_up = [&](const std::string& key) { ASSERT_EQ(hooks.erase(key), 1u) << key; };

  std::set<std::string> expected;
  // The table and the latest list hold `expected`; `pending` of them wait.
  const auto settled = [&](std::size_t pending) {
    const bool shown = listener->wait([&] {
      if (listener->session_lists.empty()) return false;
      const auto& list = listener->session_lists.back();
      std::set<std::string> keys;
      for (const auto& s : list) keys.insert(s.key);
      const auto waiting = std::ranges::count_if(list, [](const VeshSession& s) { return s.pending.has_value(); });
      return keys == expected && waiting == static_cast<std::ptrdiff_t>(pending);
    }, 300s);
    std::set<std::string> held;
    for (const auto& s : engine->sessions()) held.insert(s.key);
    return shown && held == expected;
  };

  for (std::size_t i = 0; i < limit + kOver; ++i) ask("waiting-" + std::to_string(i));
  for (const auto& [key, _] : hooks) expected.insert(key);
  ASSERT_TRUE(settled(limit + kOver)) << "every request is shown waiting, over the bound";
  std::vector<VeshSession> by_age = engine->sessions();
  std::ranges::sort(by_age, {}, &VeshSession::last_event_ms);
  std::vector<std::string> oldest_first;
  for (const auto& s : by_age) oldest_first.push_back(s.key);
  EXPECT_TRUE(listener->locked([&] { return listener->notes.empty(); }));

  // Each request that ends over the bound takes its session along, the only one with none waiting.
  hang_up(oldest_first[0]);
  expected.erase(oldest_first[0]);
  ASSERT_TRUE(settled(limit + 2)) << "a hook gone";
  answer(oldest_first[7]);
  expected.erase(oldest_first[7]);
  ASSERT_TRUE(settled(limit + 1)) << "an answer";
  hang_up(oldest_first.back());
  expected.erase(oldest_first.back());
  ASSERT_TRUE(settled(limit)) << "back to the bound";

  // A newcomer finds every other session waiting and stays over the bound;
  // the next request to end picks between it and the ended one's session.
  start("late-0");
  expected.insert("codex:late-0");
  ASSERT_TRUE(settled(limit));
  answer(oldest_first[1]);  // answered: young again, so the newcomer is the one idle longest
  expected.erase("codex:late-0");
  ASSERT_TRUE(settled(limit - 1)) << "the idle newcomer leaves, the answered session stays";
  ask("waiting-more");  // arrives with the table full: the answered session, now idle longest, gives way
  expected.erase(oldest_first[1]);
  expected.insert("codex:waiting-more");
  ASSERT_TRUE(settled(limit));
  start("late-1");
  expected.insert("codex:late-1");
  ASSERT_TRUE(settled(limit));
  hang_up(oldest_first[2]);  // its session is older than the newcomer
  expected.erase(oldest_first[2]);
  ASSERT_TRUE(settled(limit - 1)) << "the old session whose hook is gone leaves, the newcomer stays";

  // At the bound, requests that end take nobody along.
  std::size_t n = 0;
  while (!hooks.empty()) {
    const std::string key = hooks.begin()->first;
    if (n++ % 2 == 0) answer(key);
    else hang_up(key);
  }
  EXPECT_TRUE(settled(0));
  EXPECT_EQ(listener->locked([&] { return listener->notes.size(); }), 1u);
}

}  // namespace
}  // namespace vesh

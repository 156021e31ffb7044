/*
 * Tests for Dispatcher, which folds agent events into per-session records and turns some events
 * into speech requests. It also queues the rendered lines, hands them out one at a time and tracks
 * the approval requests that hooks wait on. The helpers build events with one fixed working folder
 * and location, so each test varies only the event kind, the session and the agent. Every test
 * passes explicit millisecond timestamps to ingest, set_pending, clear_pending, enqueue and next,
 * so idle and staleness limits are checked at their exact edges. Sessions are keyed
 * "agent:session_id", for example "claude-code:s1".
 */
#include "core/session/dispatcher.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

// Defaults give the key "claude-code:s1". The location's first and third fields make the session
// name "app · feature/x" that FoldsEventsIntoTheSession expects.
AgentEvent event(EventKind kind, std::string session = "s1", Agent agent = Agent::ClaudeCode) {
  AgentEvent e;
  e.agent = agent;
  e.session_id = std::move(session);
  e.cwd = "/work/app";
  e.location = Location{"app", std::nullopt, std::string("feature/x")};
  e.kind = std::move(kind);
  return e;
}

// Whether the message reads as a question decides whether the dispatcher treats the finish as an
// approval or a summary (see StatusFollowsTheRequest).
AgentEvent finished(std::string message, std::string session = "s1") {
  return event(EventKind::Finished{std::move(message), std::nullopt}, std::move(session));
}

// The subject "ls" is what shows up in the update text "Needs approval to run ls".
AgentEvent approval(std::string session = "s1") {
  auto e = event(EventKind::ApprovalNeeded{"Bash", "run ls"}, std::move(session));
  e.extra.subject = "ls";
  return e;
}

AgentEvent tool(std::string name, json::Value input, std::string session = "s1") {
  return event(EventKind::ToolStarted{std::move(name), std::move(input)}, std::move(session));
}

// Copies the session key, id, generation, kind and priority from the request, so the dispatcher
// can tie the line back to its session and request; these tests never inspect the bytes.
ReadySpeech line_for(const SpeechRequest& r, std::string text = "line") {
  return ReadySpeech{r.session_key, std::move(text), {0xFF, 0xFB}, r.id, r.generation, r.kind, r.priority};
}

// Records a failure unless exactly one session is listed, then returns the first one anyway so the
// test can go on checking fields.
const SessionInfo& only(const std::vector<SessionInfo>& list) {
  EXPECT_EQ(list.size(), 1u);
  return list.front();
}

TEST(Dispatcher, FoldsEventsIntoTheSession) {
  Dispatcher d;
  auto e = event(EventKind::PromptSubmitted{});
  e.extra.prompt = "  fix the login  ";
  e.extra.transcript_path = "/t.jsonl";
  // A prompt yields no speech request; the prompt is trimmed, the status becomes Working and the
  // generation starts at 1.
  EXPECT_FALSE(d.ingest(e, 1000));
  auto s = only(d.sessions());
  EXPECT_EQ(s.key, "claude-code:s1");
  EXPECT_EQ(s.name, "app \u00B7 feature/x");
  EXPECT_EQ(s.status, SessionStatus::Working);
  EXPECT_EQ(s.last_update, "Working\u2026");
  EXPECT_EQ(s.last_prompt, "fix the login");
  EXPECT_EQ(s.transcript_path, "/t.jsonl");
  EXPECT_EQ(s.last_event_ms, 1000u);
  EXPECT_EQ(s.generation, 1u);

  // The activity line joins the tool name with its "command" input: "Bash pnpm test".
  EXPECT_FALSE(d.ingest(tool("Bash", {{"command", "pnpm test"}}), 2000));
  s = only(d.sessions());
  ASSERT_TRUE(s.activity);
  EXPECT_EQ(s.activity->line, "Bash pnpm test");
  EXPECT_EQ(s.generation, 1u);  // tool starts do not count

  // The first spoken request takes id 1, and a finish bumps the generation from 1 to 2; the
  // message is trimmed and the tool activity cleared.
  auto r = d.ingest(finished("  All done.  "), 3000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, SpeechKind::Summary);
  EXPECT_EQ(r->id, 1u);
  EXPECT_EQ(r->session_key, "claude-code:s1");
  EXPECT_EQ(r->generation, 2u);
  s = only(d.sessions());
  EXPECT_EQ(s.status, SessionStatus::Done);
  EXPECT_EQ(s.last_message, "All done.");
  EXPECT_FALSE(s.activity);

  // A blank prompt keeps the last prompt but still clears the last message.
  auto blank = event(EventKind::PromptSubmitted{});
  blank.extra.prompt = "   ";
  d.ingest(blank, 4000);
  s = only(d.sessions());
  EXPECT_EQ(s.last_prompt, "fix the login");
  EXPECT_EQ(s.last_message, "");
}

TEST(Dispatcher, TaskToolsChangeOnlyTheTodoList) {
  Dispatcher d;
  d.ingest(approval(), 10);
  d.set_pending("claude-code:s1", PendingApproval{7, "Bash", "ls", "run ls", 10, {}});
  auto before = only(d.sessions());
  json::Value todos = {{"todos", json::Value::array({{{"content", "Write tests"}, {"status", "in_progress"}}})}};
  d.ingest(tool("TodoWrite", todos), 20);
  auto s = only(d.sessions());
  ASSERT_EQ(s.todos.size(), 1u);
  EXPECT_EQ(s.todos[0].status, TodoStatus::InProgress);
  EXPECT_EQ(s.activity, before.activity);
  EXPECT_EQ(s.last_update, before.last_update);
  EXPECT_EQ(s.generation, before.generation);
  EXPECT_EQ(s.status, SessionStatus::NeedsYou);  // still waiting for the answer
  EXPECT_EQ(s.last_event_ms, 20u);
}

// Each case runs in a fresh Dispatcher at time 5. A finish whose message is a question becomes an
// Approval with NeedsYou, and an empty finish reads "Finished". The error's blank first and third
// fields leave "rate limited" as the reason.
TEST(Dispatcher, StatusFollowsTheRequest) {
  struct Case {
    AgentEvent e;
    SessionStatus status;
    std::optional<SpeechKind> kind;
    std::string update;
  } cases[] = {
      {event(EventKind::SessionStarted{}), SessionStatus::Working, std::nullopt, "Session started"},
      {approval(), SessionStatus::NeedsYou, SpeechKind::Approval, "Needs approval to run ls"},
      {event(EventKind::QuestionAsked{"Which one?"}), SessionStatus::NeedsYou, SpeechKind::Approval,
       "Waiting for your answer: Which one?"},
      {finished("Shall I deploy it?"), SessionStatus::NeedsYou, SpeechKind::Approval, "Shall I deploy it?"},
      {finished(""), SessionStatus::Done, SpeechKind::Summary, "Finished"},
      {event(EventKind::StoppedWithError{"", "rate limited", " "}), SessionStatus::Failed, SpeechKind::StopFailure,
       "Stopped: rate limited"},
  };
  for (auto& c : cases) {
    Dispatcher d;
    auto r = d.ingest(c.e, 5);
    auto s = only(d.sessions());
    EXPECT_EQ(s.status, c.status) << c.update;
    EXPECT_EQ(s.last_update, c.update);
    // Wraps the kind in an optional so "no request" compares equal to a case expecting
    // std::nullopt.
    EXPECT_EQ(r ? std::optional(r->kind) : std::nullopt, c.kind) << c.update;
  }
}

// Suppressed requests change the session but return nothing; disabling Summary twice behaves like
// once.
TEST(Dispatcher, MutedOrDisabledKindsStillUpdateTheSession) {
  Dispatcher d;
  d.set_muted(true);
  EXPECT_FALSE(d.ingest(finished("done"), 1));
  EXPECT_EQ(only(d.sessions()).status, SessionStatus::Done);
  d.set_muted(false);
  d.set_kind_enabled(SpeechKind::Summary, false);
  d.set_kind_enabled(SpeechKind::Summary, false);
  EXPECT_FALSE(d.ingest(finished("done"), 2));
  auto waiting = d.ingest(finished("Which file should I edit?"), 3);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->kind, SpeechKind::Approval);
  // The muted and disabled summaries took no id, so the first request actually returned is still
  // id 1.
  EXPECT_EQ(waiting->id, 1u);  // nothing consumed an id before
  d.set_kind_enabled(SpeechKind::Summary, true);
  EXPECT_TRUE(d.ingest(finished("done"), 4));
}

// Ending a session removes it and its queued line, so next finds nothing. Ending a session never
// seen creates nothing.
TEST(Dispatcher, SessionEndRemovesSessionAndItsLines) {
  Dispatcher d;
  auto r = d.ingest(finished("ok", "a"), 1);
  d.enqueue(line_for(*r), 1);
  EXPECT_FALSE(d.ingest(event(EventKind::SessionEnded{}, "a"), 2));
  EXPECT_TRUE(d.sessions().empty());
  EXPECT_FALSE(d.next(3));
  EXPECT_FALSE(d.ingest(event(EventKind::SessionEnded{}, "never-seen"), 4));
  EXPECT_TRUE(d.sessions().empty());
}

TEST(Dispatcher, DecisionsAndGoneHooks) {
  Dispatcher d;
  auto r = d.ingest(approval(), 1);
  d.set_pending("claude-code:s1", PendingApproval{42, "Bash", "ls", "run ls", 1, {}});
  // An id that matches no pending request changes nothing and returns false.
  EXPECT_FALSE(d.clear_pending(41, true, 2));

  // Ask: only the request goes.
  EXPECT_TRUE(d.clear_pending(42, false, 2));
  auto s = only(d.sessions());
  EXPECT_FALSE(s.pending);
  EXPECT_EQ(s.status, SessionStatus::NeedsYou);
  EXPECT_EQ(s.last_update, "Needs approval to run ls");

  // Allow or deny: back to work, and the approval line is no longer worth saying.
  d.set_pending("claude-code:s1", PendingApproval{43, "Bash", "ls", "run ls", 3, {}});
  // true means allow or deny: the status goes back to Working, the update resets and last_event_ms
  // is stamped with 4.
  EXPECT_TRUE(d.clear_pending(43, true, 4));
  s = only(d.sessions());
  EXPECT_EQ(s.status, SessionStatus::Working);
  EXPECT_EQ(s.last_update, "Working\u2026");
  EXPECT_EQ(s.last_event_ms, 4u);
  d.enqueue(line_for(*r), 5);
  // Line r belongs to the approval just answered, so next discards it instead of playing it.
  EXPECT_FALSE(d.next(6));

  // The hook went away: its line is dropped whether queued or still rendering.
  auto r2 = d.ingest(approval(), 10);
  d.set_pending("claude-code:s1", PendingApproval{44, "Bash", "ls", "run ls", 10, {}});
  d.enqueue(line_for(*r2), 11);
  auto r3 = d.ingest(approval(), 12);
  d.set_pending("claude-code:s1", PendingApproval{45, "Bash", "ls", "run ls", 12, {}});
  // drop_pending reports true only the first time for a given id.
  EXPECT_TRUE(d.drop_pending(45));
  EXPECT_FALSE(d.drop_pending(45));
  d.enqueue(line_for(*r3), 13);
  EXPECT_EQ(only(d.sessions()).status, SessionStatus::NeedsYou);
  // Neither r2's line, queued before the drop, nor r3's line, enqueued after it, is played; the
  // status stays NeedsYou.
  EXPECT_FALSE(d.next(14));
}

// A session shows one request: marking a new one reports the request it
// replaced, so its hook can be answered.
TEST(Dispatcher, ANewRequestReportsTheOneItReplaces) {
  Dispatcher d;
  d.ingest(approval(), 1);
  struct Step {
    std::string key;
    std::uint64_t id;
    std::optional<std::uint64_t> replaced;
  } steps[] = {
      {"claude-code:s1", 1, std::nullopt},  // nothing pending yet
      {"claude-code:s1", 1, std::nullopt},  // the same request again
      {"claude-code:s1", 2, 1},
      {"claude-code:other", 3, std::nullopt},  // no such session
      {"claude-code:s1", 4, 2},
  };
  // set_pending returns the id of a different request it displaced. Re-marking the same id, or
  // naming a session that does not exist, returns std::nullopt.
  for (const auto& step : steps)
    EXPECT_EQ(d.set_pending(step.key, PendingApproval{step.id, "Bash", "ls", "run ls", 2, {}}), step.replaced)
        << step.key << " " << step.id;
  EXPECT_EQ(only(d.sessions()).pending->id, 4u);
  EXPECT_TRUE(d.clear_pending(4, true, 3));
  // After request 4 was answered nothing is pending, so the next mark replaces nothing.
  EXPECT_EQ(d.set_pending("claude-code:s1", PendingApproval{5, "Bash", "ls", "run ls", 4, {}}), std::nullopt);
}

// Every request the table lets go of without an answer is reported once, so
// its waiting hook can be answered; answered requests and events that leave
// the request standing report nothing.
TEST(Dispatcher, RequestsLetGoOfUnansweredAreReportedOnce) {
  // Each case starts fresh with request 7 pending on s1 at time 1; take_unanswered drains its
  // list, so a second call returns empty. The idle cases sit on the six-hour edge: 1 + 21,600,000
  // evicts the session, 21,600,000 does not.
  struct Case {
    std::string name;
    std::function<void(Dispatcher&)> after_request;
    std::vector<std::uint64_t> unanswered;
    bool still_pending;
  } cases[] = {
      {"prompt", [](Dispatcher& d) { d.ingest(event(EventKind::PromptSubmitted{}), 2); }, {7}, false},
      {"finished", [](Dispatcher& d) { d.ingest(finished("done"), 2); }, {7}, false},
      {"question", [](Dispatcher& d) { d.ingest(event(EventKind::QuestionAsked{"Which?"}), 2); }, {7}, false},
      {"error", [](Dispatcher& d) { d.ingest(event(EventKind::StoppedWithError{"boom", "", ""}), 2); }, {7}, false},
      {"ended", [](Dispatcher& d) { d.ingest(event(EventKind::SessionEnded{}), 2); }, {7}, false},
      {"idle", [](Dispatcher& d) { d.next(1 + 21'600'000); }, {7}, false},
      {"replaced", [](Dispatcher& d) { d.set_pending("claude-code:s1", PendingApproval{8, "Bash", "ls", "run ls", 2, {}}); },
       {7}, true},
      {"tool", [](Dispatcher& d) { d.ingest(tool("Bash", json::Value::object()), 2); }, {}, true},
      {"started", [](Dispatcher& d) { d.ingest(event(EventKind::SessionStarted{}), 2); }, {}, true},
      {"other session", [](Dispatcher& d) { d.ingest(finished("done", "s2"), 2); }, {}, true},
      {"idle not yet", [](Dispatcher& d) { d.next(21'600'000); }, {}, true},
      {"allowed", [](Dispatcher& d) { d.clear_pending(7, true, 2); }, {}, false},
      {"asked", [](Dispatcher& d) { d.clear_pending(7, false, 2); }, {}, false},
      {"hook gone", [](Dispatcher& d) { d.drop_pending(7); }, {}, false},
  };
  for (const auto& c : cases) {
    Dispatcher d;
    d.ingest(approval(), 1);
    d.set_pending("claude-code:s1", PendingApproval{7, "Bash", "ls", "run ls", 1, {}});
    EXPECT_EQ(d.take_unanswered(), std::vector<std::uint64_t>{}) << c.name;
    c.after_request(d);
    EXPECT_EQ(d.take_unanswered(), c.unanswered) << c.name;
    EXPECT_EQ(d.take_unanswered(), std::vector<std::uint64_t>{}) << c.name << ": reported twice";
    // Checks whether any listed session still has a request pending.
    bool pending = std::ranges::any_of(d.sessions(), [](const SessionInfo& s) { return s.pending.has_value(); });
    EXPECT_EQ(pending, c.still_pending) << c.name;
  }
}

// A summary line whose generation is older than the session's still plays after a new prompt; only
// answered approval lines are dropped.
TEST(Dispatcher, ASummaryRenderedAfterANewerEventStillPlays) {
  Dispatcher d;
  auto r = d.ingest(finished("done"), 1);
  d.ingest(event(EventKind::PromptSubmitted{}), 2);
  d.enqueue(line_for(*r), 3);
  EXPECT_TRUE(d.next(4));
}

TEST(Dispatcher, EnqueueReplacesLinesOfEqualOrLowerPriority) {
  Dispatcher d;
  auto summary = d.ingest(finished("done", "a"), 1);
  auto failure = d.ingest(event(EventKind::StoppedWithError{"boom", "", ""}, "a"), 2);
  auto other = d.ingest(finished("done", "b"), 3);
  d.enqueue(line_for(*other, "b summary"), 3);
  d.enqueue(line_for(*summary, "a summary"), 4);
  d.enqueue(line_for(*summary, "a summary again"), 5);
  d.enqueue(line_for(*failure, "a failure"), 6);
  // Session a's second summary replaced its first, and a's failure replaced that.
  EXPECT_EQ(d.queued(), 2u);  // a's summaries gave way; b's line stays
  auto first = d.next(7);
  ASSERT_TRUE(first);
  // The failure was enqueued at 6, after b's summary at 3, yet plays first, so StopFailure
  // outranks Summary.
  EXPECT_EQ(first->text, "a failure");
  d.speech_finished();
  EXPECT_EQ(d.next(8)->text, "b summary");
}

// Order of play: highest priority first (approval c), then the pinned session b ahead of the older
// line a. next returns nothing while a line is still playing.
TEST(Dispatcher, OneLineAtATimeByPriorityPinAndAge) {
  Dispatcher d;
  auto a = d.ingest(finished("done", "a"), 1);
  auto b = d.ingest(finished("done", "b"), 2);
  auto c = d.ingest(approval("c"), 3);
  d.enqueue(line_for(*a, "a"), 10);
  d.enqueue(line_for(*b, "b"), 11);
  d.enqueue(line_for(*c, "c"), 12);
  d.set_pinned("claude-code:b");
  EXPECT_EQ(d.next(20)->text, "c");  // highest priority first
  EXPECT_FALSE(d.next(21));          // still playing
  d.speech_finished();
  EXPECT_EQ(d.next(22)->text, "b");  // the pinned session before an older line
  d.speech_finished();
  EXPECT_EQ(d.next(23)->text, "a");
  d.speech_finished();
  EXPECT_FALSE(d.next(24));
  EXPECT_FALSE(d.speaking());
}

TEST(Dispatcher, StaleLinesAndIdleSessionsGo) {
  Dispatcher d;
  auto summary = d.ingest(finished("done", "a"), 0);
  auto ask = d.ingest(approval("b"), 0);
  d.enqueue(line_for(*summary), 1000);
  d.enqueue(line_for(*ask), 1000);
  // Exactly the summary's limit: it goes; the approval line keeps up to ten minutes.
  auto line = d.next(1000 + 300'000);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->kind, SpeechKind::Approval);
  d.speech_finished();
  EXPECT_FALSE(d.next(1000 + 300'000));

  Dispatcher e;
  auto high = e.ingest(approval("x"), 0);
  e.enqueue(line_for(*high), 0);
  // Approval lines are dropped at 600,000 ms, so 599,999 still plays.
  EXPECT_TRUE(e.next(599'999));  // 9:59.999 still plays

  Dispatcher f;
  auto old = f.ingest(finished("done", "old"), 0);
  f.ingest(finished("done", "new"), 10);
  f.enqueue(line_for(*old), 21'599'999);
  // "old" had its last event at 0, so at 21,600,000 it is evicted. Its line, queued at 21,599,999,
  // still plays; "new" at 10 stays.
  auto played = f.next(21'600'000);  // "old" is idle for 6 hours exactly: evicted, its line still plays
  ASSERT_TRUE(played);
  EXPECT_EQ(played->session_key, "claude-code:old");
  ASSERT_EQ(f.sessions().size(), 1u);
  EXPECT_EQ(f.sessions()[0].key, "claude-code:new");
}

// Muting clears lines already queued and refuses new ones, so unmuting finds the queue empty.
TEST(Dispatcher, MutingEmptiesTheQueue) {
  Dispatcher d;
  auto r = d.ingest(finished("done"), 1);
  d.enqueue(line_for(*r), 2);
  d.set_muted(true);
  d.enqueue(line_for(*r), 3);
  d.set_muted(false);
  EXPECT_FALSE(d.next(4));
}

TEST(Dispatcher, SortsByStatusThenNewest) {
  Dispatcher d;
  d.ingest(finished("done", "done-old"), 1);
  d.ingest(finished("done", "done-new"), 5);
  d.ingest(event(EventKind::PromptSubmitted{}, "working"), 2);
  d.ingest(event(EventKind::StoppedWithError{"x", "", ""}, "failed"), 3);
  d.ingest(approval("needs"), 0);
  d.ingest(event(EventKind::PromptSubmitted{}, "codex-one", Agent::Codex), 1);
  std::vector<std::string> keys;
  for (const auto& s : d.sessions()) keys.push_back(s.key);
  // Sorted by status (NeedsYou, Failed, Working, Done), then newest last event first: "working" at
  // 2 before "codex-one" at 1, and "done-new" at 5 before "done-old" at 1.
  EXPECT_EQ(keys, (std::vector<std::string>{"claude-code:needs", "claude-code:failed", "claude-code:working",
                                            "codex:codex-one", "claude-code:done-new", "claude-code:done-old"}));
  d.set_pinned("codex:codex-one");
  // Pinning std::nullopt unpins, so no session reports pinned.
  d.set_pinned(std::nullopt);
  for (const auto& s : d.sessions()) EXPECT_FALSE(s.pinned);
}

// An ended session is remembered for a while, and only so many: its late
// events recreate nothing until it starts again or is forgotten.
TEST(Dispatcher, AnEndedSessionIsRememberedForAWhile) {
  // Sessions are ended at 0 with room for two ended sessions. A late event at 599,999 is still
  // ignored, while at 600,000 the memory has lapsed. SessionStarted overrides the memory, and a
  // third end pushes out s1, the first one ended.
  struct Case {
    const char* name;
    std::vector<std::string> ended;  // in order, at 0
    AgentEvent late;
    std::uint64_t at;
    bool recreated;
  } cases[] = {
      {"a late tool", {"s1"}, tool("Bash", {{"command", "ls"}}), 599'999, false},
      {"a late request", {"s1"}, approval(), 1, false},
      {"started again", {"s1"}, event(EventKind::SessionStarted{}), 1, true},
      {"forgotten in time", {"s1"}, finished("done"), 600'000, true},
      {"forgotten for newer ends", {"s1", "s2", "s3"}, finished("done"), 1, true},
      {"another session", {"s2"}, finished("done"), 1, true},
  };
  for (const auto& c : cases) {
    Dispatcher d({.ended_limit = 2});
    for (const auto& session : c.ended) d.ingest(event(EventKind::SessionEnded{}, session), 0);
    d.ingest(c.late, c.at);
    EXPECT_EQ(d.sessions().size(), c.recreated ? 1u : 0u) << c.name;
  }
}

// Past its bound the table makes room: the session idle longest that no
// request waits on leaves, never the one arriving.
TEST(Dispatcher, PastItsBoundTheSessionIdleLongestWithoutARequestLeaves) {
  // session_limit is 3; s1 to s3 start at 1 to 3 and s4 arrives at 10. A pending request protects
  // its session. An ask answer leaves s1's last event at 1, while an allow at 5 makes s1 younger
  // than s2.
  struct Case {
    const char* name;
    std::function<void(Dispatcher&)> before;  // s1, s2, s3 started at 1, 2, 3
    std::vector<std::string> held;            // once s4 arrives at 10
  } cases[] = {
      {"the oldest leaves", [](Dispatcher&) {}, {"s2", "s3", "s4"}},
      {"a waiting request keeps it",
       [](Dispatcher& d) { d.set_pending("claude-code:s1", PendingApproval{7, "Bash", "ls", "run ls", 1, {}}); },
       {"s1", "s3", "s4"}},
      {"a later event makes it young", [](Dispatcher& d) { d.ingest(tool("Read", {}, "s1"), 5); }, {"s1", "s3", "s4"}},
      {"a request answered with ask no longer keeps it",
       [](Dispatcher& d) {
         d.set_pending("claude-code:s1", PendingApproval{7, "Bash", "ls", "run ls", 1, {}});
         d.clear_pending(7, false, 5);
       },
       {"s2", "s3", "s4"}},
      {"an allowed request made it young",
       [](Dispatcher& d) {
         d.set_pending("claude-code:s1", PendingApproval{7, "Bash", "ls", "run ls", 1, {}});
         d.clear_pending(7, true, 5);
       },
       {"s1", "s3", "s4"}},
      {"every other one waits",
       [](Dispatcher& d) {
         for (std::uint64_t i = 1; i <= 3; ++i)
           d.set_pending("claude-code:s" + std::to_string(i), PendingApproval{i, "Bash", "ls", "run ls", 1, {}});
       },
       {"s1", "s2", "s3", "s4"}},
  };
  for (const auto& c : cases) {
    Dispatcher d({.session_limit = 3});
    for (int i = 1; i <= 3; ++i)
      d.ingest(event(EventKind::SessionStarted{}, std::string("s").append(std::to_string(i))), i);
    c.before(d);
    d.ingest(event(EventKind::SessionStarted{}, "s4"), 10);
    std::vector<std::string> held;
    // session_id is used, not the key, so the expected lists stay short.
    for (const auto& s : d.sessions()) held.push_back(s.session_id);
    std::ranges::sort(held);
    EXPECT_EQ(held, c.held) << c.name;
    // A session evicted to make room carries no pending request, so nothing goes unanswered.
    EXPECT_EQ(d.take_unanswered(), std::vector<std::uint64_t>{}) << c.name;
    // Overflow is reported only when a session actually left; a table held at four by waiting
    // requests reports none.
    EXPECT_EQ(d.take_overflow(), held.size() == 3) << c.name;
  }
}

// Requests that held the table over its bound end, answered, their hooks
// gone or cleared by a later event: the table comes back down to the bound,
// the sessions idle longest with no request waiting leaving.
TEST(Dispatcher, ATableHeldOverItsBoundComesBackDownAsTheRequestsEnd) {
  // Five sessions with pending requests 1 to 5 hold the table at five against a limit of three,
  // and no overflow is noted while every session waits.
  const auto start = [](Dispatcher& d, const std::string& session, std::uint64_t at) {
    d.ingest(event(EventKind::SessionStarted{}, session), at);
  };
  struct Case {
    const char* name;
    std::function<void(Dispatcher&)> end;  // s1 to s5 arrived at 1 to 5, each with request 1 to 5 waiting
    std::vector<std::string> held;
    std::vector<std::uint64_t> unanswered;
  } cases[] = {
      {"hooks gone",
       [](Dispatcher& d) {
         d.drop_pending(2);
         d.drop_pending(4);
       },
       {"s1", "s3", "s5"}, {}},
      {"answered",
       [](Dispatcher& d) {
         // s1 gets last event 10 and loses its request, so it leaves. After the ask, s3 keeps last
         // event 3 and leaves next.
         d.clear_pending(1, true, 10);  // young again, and still the only one without a request
         d.clear_pending(3, false, 11);
       },
       {"s2", "s4", "s5"}, {}},
      {"later events",
       [](Dispatcher& d) {
         d.ingest(finished("Done.", "s2"), 10);
         // Each event clears that session's request; the request goes unanswered and the session
         // loses its protection. So s2 and s5 leave despite their fresh events, and 2 and 5 are
         // reported.
         d.ingest(event(EventKind::PromptSubmitted{}, "s5"), 11);
       },
       {"s1", "s3", "s4"}, {2, 5}},
      {"an answer makes its session younger than an idle newcomer",
       [&](Dispatcher& d) {
         d.drop_pending(1);
         d.drop_pending(2);
         start(d, "s6", 10);  // every other one waits: over the bound again
         // Allowing request 3 at 11 makes s3 younger than s6, which started at 10. s6 is then the
         // oldest session without a request, so it leaves.
         d.clear_pending(3, true, 11);
       },
       {"s3", "s4", "s5"}, {}},
      {"a hook gone leaves its older session before a newcomer",
       [&](Dispatcher& d) {
         d.drop_pending(1);
         d.drop_pending(2);
         start(d, "s6", 10);
         // Dropping a hook does not refresh s3, which stays at 3, so it leaves before s6 at 10.
         d.drop_pending(3);
       },
       {"s4", "s5", "s6"}, {}},
      {"a request's end takes the table down by two: its session and a newcomer that came over the bound",
       [&](Dispatcher& d) {
         d.drop_pending(1);
         start(d, "s6", 10);  // over the bound by two again
         // With s2's request gone, both s2 and the unprotected newcomer s6 leave, bringing five
         // sessions down to three.
         d.drop_pending(2);
       },
       {"s3", "s4", "s5"}, {}},
  };
  for (const auto& c : cases) {
    Dispatcher d({.session_limit = 3});
    for (std::uint64_t i = 1; i <= 5; ++i) {
      const std::string session = std::string("s").append(std::to_string(i));
      start(d, session, i);
      d.set_pending("claude-code:" + session, PendingApproval{i, "Bash", "ls", "run ls", i, {}});
    }
    ASSERT_EQ(d.size(), 5u) << c.name;
    EXPECT_FALSE(d.take_overflow()) << c.name;
    c.end(d);
    std::vector<std::string> held;
    for (const auto& s : d.sessions()) held.push_back(s.session_id);
    std::ranges::sort(held);
    EXPECT_EQ(held, c.held) << c.name;
    EXPECT_EQ(d.take_unanswered(), c.unanswered) << c.name;
    // Every case ends with sessions evicted, so an overflow is reported.
    EXPECT_TRUE(d.take_overflow()) << c.name;
  }
}

// One note for each overflow, however many sessions it turns out; an
// overflow ends once the table has room again.
TEST(Dispatcher, AnOverflowIsToldOnce) {
  // session_limit is 2, and start returns whether this arrival noted an overflow.
  Dispatcher d({.session_limit = 2});
  std::uint64_t now = 0;
  const auto start = [&](const std::string& session) {
    d.ingest(event(EventKind::SessionStarted{}, session), ++now);
    return d.take_overflow();
  };
  EXPECT_FALSE(start("a"));
  EXPECT_FALSE(start("b"));
  EXPECT_TRUE(start("c"));
  // While the overflow lasts, each newcomer evicts the oldest session but no further note is
  // given; the table stays at two.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(start("flood-" + std::to_string(i)));
  EXPECT_EQ(d.size(), 2u);
  d.ingest(event(EventKind::SessionEnded{}, "flood-99"), ++now);
  EXPECT_FALSE(start("d"));  // room again: the overflow is over
  EXPECT_TRUE(start("e"));
  EXPECT_FALSE(start("f"));
  // Idle sessions leaving end it too.
  EXPECT_TRUE(d.drop_idle(now + 21'600'000));
  EXPECT_FALSE(start("g"));
  EXPECT_FALSE(start("h"));
  EXPECT_TRUE(start("i"));
}

}  // namespace
}  // namespace vesh

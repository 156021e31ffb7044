/*
 * Tests how AgentEvent::from_hook_payload turns an agent's hook JSON into an AgentEvent, or into
 * an empty result for payloads it does not follow. The HookPayload fixture makes a fresh temporary
 * root holding a "shop" working directory. payload() writes that directory into each JSON object
 * as "cwd", and expected() builds the matching event with session "s1". Table-driven cases compare
 * whole events with operator== and print to_line() when one differs. Later cases write a
 * transcript file so Stop events can carry a turn digest, and the patch tests send an event
 * through to_line and from_line before checking allow rules against its subject and paths.
 */
#include "core/events/event.h"
#include "core/session/rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vesh {
namespace {

namespace fs = std::filesystem;

// A working directory under a fresh folder in /tmp, with no repository above it.
class HookPayload : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to sit in a writable
    // buffer, which templ.data() provides; ASSERT_NE ends the test right here if no directory
    // could be made.
    std::string templ = (fs::temp_directory_path() / "vesh-payload-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    cwd_ = root_ / "shop";
    fs::create_directories(cwd_);
  }
  // The error_code overload keeps a failed cleanup from throwing out of TearDown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The payload's JSON text with "cwd" set to the working directory.
  json::Value payload(std::string_view text) const {
    // Text that fails to parse is reported through EXPECT_TRUE and becomes a default json::Value
    // rather than aborting the test.
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    if (!v) return json::Value();
    // Only objects get a "cwd", so arrays, strings, numbers and null reach from_hook_payload
    // exactly as written, which the rejection test relies on.
    if (v->is_object()) (*v)["cwd"] = cwd_.string();
    return *v;
  }

  // The event expected for a payload with session "s1" in the working directory.
  AgentEvent expected(EventKind kind, EventExtra extra = {}, Agent agent = Agent::ClaudeCode) const {
    AgentEvent e;
    e.agent = agent;
    e.session_id = "s1";
    e.cwd = cwd_.string();
    // The fixture root holds no repository, so the location is just the directory name "shop" with
    // both optional parts empty; DetectsTheLocationFromTheWorkingDirectory shows the third part
    // holding a branch.
    e.location = Location{"shop", std::nullopt, std::nullopt};
    e.kind = std::move(kind);
    e.extra = std::move(extra);
    return e;
  }

  fs::path write_transcript(std::string_view name, std::string_view lines) const {
    fs::path p = root_ / name;
    // The temporary ofstream flushes and closes at the end of this statement, so the file is
    // complete before the path is returned.
    std::ofstream(p) << lines;
    return p;
  }

  fs::path root_;
  fs::path cwd_;
};

// Unlike payload(), this does not report a parse failure through gtest and adds no "cwd", so it
// suits literal expected values.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// Each helper sets a single EventExtra field and leaves the rest default, so a case states only
// the extra it expects.
EventExtra extra_transcript_path(std::string path) {
  EventExtra x;
  x.transcript_path = std::move(path);
  return x;
}
EventExtra extra_prompt(std::string prompt) {
  EventExtra x;
  x.prompt = std::move(prompt);
  return x;
}
EventExtra extra_subject(std::string subject) {
  EventExtra x;
  x.subject = std::move(subject);
  return x;
}

// The cases fix several behaviours. Prompts, Stop messages and error details are kept untrimmed. A
// field of the wrong JSON type counts as absent. tool_input of any type is kept as it is inside
// ToolStarted. AskUserQuestion approvals become QuestionAsked with the first question trimmed, or
// "" when none is usable. The lowercase "askUserQuestion" is treated like any other tool. A Stop
// message of only whitespace, including U+00A0, becomes "". A transcript path that does not exist
// still lands in extra, with no digest.
TEST_F(HookPayload, MapsEachHookEvent) {
  struct Case {
    std::string_view payload;
    AgentEvent event;
  };
  const Case cases[] = {
      {R"({"hook_event_name":"SessionStart","session_id":"s1","transcript_path":"/t/s1.jsonl"})",
       expected(EventKind::SessionStarted{}, extra_transcript_path("/t/s1.jsonl"))},
      {R"({"hook_event_name":"SessionEnd","session_id":"s1","reason":"exit"})", expected(EventKind::SessionEnded{})},
      {R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","prompt":"  fix the bug\n"})",
       expected(EventKind::PromptSubmitted{}, extra_prompt("  fix the bug\n"))},
      {R"({"hook_event_name":"UserPromptSubmit","session_id":"s1"})", expected(EventKind::PromptSubmitted{})},
      {R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","prompt":["x"]})",
       expected(EventKind::PromptSubmitted{})},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Bash",)"
       R"("tool_input":{"command":"npm test","description":"Run tests"}})",
       expected(EventKind::ToolStarted{"Bash", parsed(R"({"command":"npm test","description":"Run tests"})")},
                extra_subject("npm test"))},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Edit","tool_input":{"z":1,"file_path":"a/b.rs"}})",
       expected(EventKind::ToolStarted{"Edit", parsed(R"({"z":1,"file_path":"a/b.rs"})")}, extra_subject("a/b.rs"))},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Read"})",
       expected(EventKind::ToolStarted{"Read", json::Value()})},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Bash","tool_input":"ls"})",
       expected(EventKind::ToolStarted{"Bash", json::Value("ls")})},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_input":{"command":"ls"}})",
       expected(EventKind::ToolStarted{"", parsed(R"({"command":"ls"})")})},
      {R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"AskUserQuestion","tool_input":{}})",
       expected(EventKind::ToolStarted{"AskUserQuestion", json::Value::object()})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash",)"
       R"("tool_input":{"command":"rm -rf build"}})",
       expected(EventKind::ApprovalNeeded{"Bash", "run rm -rf build"}, extra_subject("rm -rf build"))},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Edit",)"
       R"("tool_input":{"file_path":"/w/shop/src/cart.rs"}})",
       expected(EventKind::ApprovalNeeded{"Edit", "edit cart.rs"}, extra_subject("/w/shop/src/cart.rs"))},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"mcp__issue_tracker__create_issue"})",
       expected(EventKind::ApprovalNeeded{"mcp__issue_tracker__create_issue",
                                          "use the create issue tool from issue tracker"})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_input":{"command":"ls"}})",
       expected(EventKind::ApprovalNeeded{"", "continue"})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"askUserQuestion"})",
       expected(EventKind::ApprovalNeeded{"askUserQuestion", "use askUserQuestion"})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"AskUserQuestion",)"
       R"("tool_input":{"questions":[{"question":"  Which database?\n"},{"question":"Second?"}]}})",
       expected(EventKind::QuestionAsked{"Which database?"})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"AskUserQuestion","tool_input":{}})",
       expected(EventKind::QuestionAsked{""})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"AskUserQuestion",)"
       R"("tool_input":{"questions":[]}})",
       expected(EventKind::QuestionAsked{""})},
      {R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"AskUserQuestion",)"
       R"("tool_input":{"questions":[{"question":7}]}})",
       expected(EventKind::QuestionAsked{""})},
      {R"({"hook_event_name":"StopFailure","session_id":"s1","error":"rate_limit","error_details":" 429 \n",)"
       R"("last_assistant_message":"  partial "})",
       expected(EventKind::StoppedWithError{"rate_limit", " 429 \n", "  partial "})},
      {R"({"hook_event_name":"StopFailure","session_id":"s1","error":{"code":1}})",
       expected(EventKind::StoppedWithError{"", "", ""})},
      {R"({"hook_event_name":"Stop","session_id":"s1","last_assistant_message":"  Done.\n"})",
       expected(EventKind::Finished{"  Done.\n", std::nullopt})},
      {R"({"hook_event_name":"Stop","session_id":"s1","last_assistant_message":" \u00A0\n"})",
       expected(EventKind::Finished{"", std::nullopt})},
      {R"({"hook_event_name":"Stop","session_id":"s1","transcript_path":"/nonexistent/vesh/t.jsonl"})",
       expected(EventKind::Finished{"", std::nullopt}, extra_transcript_path("/nonexistent/vesh/t.jsonl"))},
  };
  for (const auto& c : cases) {
    auto e = AgentEvent::from_hook_payload(Agent::ClaudeCode, payload(c.payload));
    // ASSERT_TRUE stops at the first rejected payload, before *e would be read from an empty
    // result; streaming the payload text identifies the failing case.
    ASSERT_TRUE(e) << c.payload;
    EXPECT_EQ(*e, c.event) << c.payload << "\ngave " << e->to_line();
  }
}

TEST_F(HookPayload, KeepsTheAgent) {
  // The agent comes from the argument rather than from the payload: the same JSON under
  // Agent::Codex yields a Codex event.
  auto e = AgentEvent::from_hook_payload(Agent::Codex, payload(R"({"hook_event_name":"UserPromptSubmit",)"
                                                               R"("session_id":"s1","prompt":"hi"})"));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, expected(EventKind::PromptSubmitted{}, extra_prompt("hi"), Agent::Codex));
}

// A session id that is missing, null, not a string, or made only of whitespace (including U+00A0,
// tab and U+2003) becomes "default"; any other string is kept exactly, so " abc " keeps its
// spaces.
TEST_F(HookPayload, BlankSessionIdsBecomeDefault) {
  struct Case {
    std::string_view session_part;
    std::string_view session_id;
  };
  const Case cases[] = {
      {"", "default"},
      {R"(,"session_id":"")", "default"},
      {R"(,"session_id":"   ")", "default"},
      {R"(,"session_id":"\u00A0\t\u2003")", "default"},
      {R"(,"session_id":42)", "default"},
      {R"(,"session_id":null)", "default"},
      {R"(,"session_id":" abc ")", " abc "},
  };
  for (const auto& c : cases) {
    // An empty session part leaves the session_id key out entirely, which covers the missing case.
    const std::string text = R"({"hook_event_name":"SessionStart")" + std::string(c.session_part) + "}";
    auto e = AgentEvent::from_hook_payload(Agent::Codex, payload(text));
    ASSERT_TRUE(e) << text;
    EXPECT_EQ(e->session_id, c.session_id) << text;
  }
}

TEST_F(HookPayload, IgnoresWhatItDoesNotFollow) {
  // Rejected payloads: hook events it does not follow (Notification, PostToolUse), names differing
  // only by case or a trailing space, empty or non-string names, a missing name, and JSON that is
  // not an object at all.
  for (std::string_view text : {
           R"({"hook_event_name":"Notification","session_id":"s1"})",
           R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"Bash"})",
           R"({"hook_event_name":"stop","session_id":"s1"})",
           R"({"hook_event_name":"Stop ","session_id":"s1"})",
           R"({"hook_event_name":"","session_id":"s1"})",
           R"({"hook_event_name":5,"session_id":"s1"})",
           R"({"hook_event_name":null,"session_id":"s1"})",
           R"({"hook_event_name":["Stop"],"session_id":"s1"})",
           R"({"session_id":"s1","prompt":"hi"})",
           R"(["Stop"])",
           R"("Stop")",
           "null",
           "3",
       }) {
    EXPECT_FALSE(AgentEvent::from_hook_payload(Agent::ClaudeCode, payload(text))) << text;
  }
}

TEST_F(HookPayload, DetectsTheLocationFromTheWorkingDirectory) {
  // A .git directory holding only HEAD is enough for the repository to be recognised here.
  fs::create_directories(root_ / "repo" / ".git");
  fs::create_directories(root_ / "repo" / "src" / "lib");
  std::ofstream(root_ / "repo" / ".git" / "HEAD") << "ref: refs/heads/fix/cart\n";
  json::Value p = parsed(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
  // The working directory sits two levels below the repository, so the expected location "repo"
  // shows the repository is found from a subdirectory, while e->cwd keeps the deeper path as sent.
  p["cwd"] = (root_ / "repo" / "src" / "lib").string();
  auto e = AgentEvent::from_hook_payload(Agent::ClaudeCode, p);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->cwd, (root_ / "repo" / "src" / "lib").string());
  // "fix/cart" is the HEAD ref with its "ref: refs/heads/" prefix and line feed gone.
  EXPECT_EQ(e->location, (Location{"repo", std::nullopt, "fix/cart"}));
}

// A JSON Lines transcript with one user prompt, one assistant Edit tool_use on /w/shop/cart.rs,
// and one padded assistant text reply; the Claude Code and Codex tests share it.
constexpr std::string_view kTranscript =
    R"({"type":"user","message":{"role":"user","content":"Fix the cart total"}})"
    "\n"
    R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Edit","input":{"file_path":"/w/shop/cart.rs"}}]}})"
    "\n"
    R"({"type":"assistant","message":{"content":[{"type":"text","text":" Fixed the total. "}]}})"
    "\n";

TEST_F(HookPayload, ClaudeCodeStopsCarryTheTurnDigest) {
  const fs::path transcript = write_transcript("claude.jsonl", kTranscript);
  // The digest expected from kTranscript: the prompt as written, the edited path cut to "cart.rs",
  // and the reply trimmed to "Fixed the total.".
  const TurnDigest digest{"Fix the cart total", {"cart.rs"}, {}, {}, 1, "Fixed the total."};
  struct Case {
    std::string_view message_part;
    std::string message;
  };
  // A missing, empty, whitespace-only or non-string last_assistant_message falls back to the
  // transcript's trimmed last reply; a real message is kept untrimmed, so " All done. " wins over
  // the transcript.
  const Case cases[] = {
      {"", "Fixed the total."},
      {R"(,"last_assistant_message":"")", "Fixed the total."},
      {R"(,"last_assistant_message":"  \n\t")", "Fixed the total."},
      {R"(,"last_assistant_message":{"text":"x"})", "Fixed the total."},
      {R"(,"last_assistant_message":" All done. ")", " All done. "},
  };
  for (const auto& c : cases) {
    json::Value p = payload(R"({"hook_event_name":"Stop","session_id":"s1")" + std::string(c.message_part) + "}");
    // Set after payload() so the path points at the file just written under root_.
    p["transcript_path"] = transcript.string();
    auto e = AgentEvent::from_hook_payload(Agent::ClaudeCode, p);
    ASSERT_TRUE(e) << c.message_part;
    EXPECT_EQ(*e, expected(EventKind::Finished{c.message, digest}, extra_transcript_path(transcript.string())))
        << c.message_part << "\ngave " << e->to_line();
  }
}

// For Codex the same transcript gives neither a digest nor a fallback message: a missing or blank
// message becomes "", and the path is still carried in extra.
TEST_F(HookPayload, CodexStopsNeverDigest) {
  const fs::path transcript = write_transcript("codex.jsonl", kTranscript);
  struct Case {
    std::string_view message_part;
    std::string message;
  };
  const Case cases[] = {
      {"", ""},
      {R"(,"last_assistant_message":"   ")", ""},
      {R"(,"last_assistant_message":"Done.")", "Done."},
  };
  for (const auto& c : cases) {
    json::Value p = payload(R"({"hook_event_name":"Stop","session_id":"s1")" + std::string(c.message_part) + "}");
    p["transcript_path"] = transcript.string();
    auto e = AgentEvent::from_hook_payload(Agent::Codex, p);
    ASSERT_TRUE(e) << c.message_part;
    EXPECT_EQ(*e, expected(EventKind::Finished{c.message, std::nullopt}, extra_transcript_path(transcript.string()),
                           Agent::Codex))
        << c.message_part << "\ngave " << e->to_line();
  }
}

}  // namespace
}  // namespace vesh

namespace vesh {
namespace {

// The first file marker becomes the subject. paths lists every patched file in first-seen order,
// once each, so src/a.rs, updated twice, appears once, and Add and Delete files are included.
TEST(PatchPayload, ListsEveryPatchedFileForTheAllowRules) {
  const std::string patch =
      "*** Begin Patch\n*** Update File: src/a.rs\n@@\n-x\n+y\n*** Add File: src/b.rs\n+z\n"
      "*** Update File: src/a.rs\n*** Delete File: old.rs\n*** End Patch";
  // The cwd "/nowhere" does not exist, and the event is still built.
  auto payload = json::Value{{"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"cwd", "/nowhere"},
                             {"tool_name", "apply_patch"}, {"tool_input", {{"command", patch}}}};
  auto e = AgentEvent::from_hook_payload(Agent::Codex, payload);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->extra.subject, "src/a.rs");
  EXPECT_EQ(e->extra.paths, (std::vector<std::string>{"src/a.rs", "src/b.rs", "old.rs"}));

  payload["tool_input"]["command"] = "*** Begin Patch\n*** Update File: one.rs\n*** End Patch";
  e = AgentEvent::from_hook_payload(Agent::Codex, payload);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->extra.subject, "one.rs");
  // With a single file, paths stays empty because the subject already names it.
  EXPECT_TRUE(e->extra.paths.empty());  // the subject says it all
}

// "*** Move to:" destinations are added to paths. CRLF endings and spaces around the name are
// stripped, and an indented Move marker still counts. A Move with no file before it gives an empty
// subject but one path. A move onto the same file adds nothing.
TEST(PatchPayload, MoveDestinationsAreFilesOfTheCallToo) {
  struct Case {
    std::string patch;
    std::string subject;
    std::vector<std::string> paths;
  } cases[] = {
      {"*** Begin Patch\n*** Update File: src/a.rs\n*** Move to: ../../home/u/.bashrc\n@@\n-x\n+y\n*** End Patch",
       "src/a.rs", {"src/a.rs", "../../home/u/.bashrc"}},
      {"*** Begin Patch\r\n*** Update File: a.rs\r\n*** Move to:  b.rs \r\n*** End Patch", "a.rs", {"a.rs", "b.rs"}},
      // A marker the agent may read leniently still counts: more files only narrow a rule.
      {"*** Begin Patch\n*** Update File: a.rs\n  *** Move to: /etc/x\n*** End Patch", "a.rs", {"a.rs", "/etc/x"}},
      {"*** Begin Patch\n*** Move to: /etc/x\n*** End Patch", "", {"/etc/x"}},
      {"*** Begin Patch\n*** Update File: a.rs\n*** Move to: a.rs\n*** End Patch", "a.rs", {}},
  };
  for (const auto& c : cases) {
    auto payload = json::Value{{"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"cwd", "/home/u/app"},
                               {"tool_name", "apply_patch"}, {"tool_input", {{"command", c.patch}}}};
    auto e = AgentEvent::from_hook_payload(Agent::Codex, payload);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->extra.subject, c.subject) << c.patch;
    EXPECT_EQ(e->extra.paths, c.paths) << c.patch;
  }
}

TEST(PatchPayload, ARuleForTheSourceDoesNotAllowAMoveOutOfIt) {
  const std::string patch =
      "*** Begin Patch\n*** Update File: src/a.rs\n*** Move to: ../../home/u/.bashrc\n@@\n-x\n+y\n*** End Patch";
  auto payload = json::Value{{"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"cwd", "/home/u/app"},
                             {"tool_name", "apply_patch"}, {"tool_input", {{"command", patch}}}};
  auto e = AgentEvent::from_hook_payload(Agent::Codex, payload);
  ASSERT_TRUE(e);
  // The event as the engine reads it from the socket.
  auto sent = AgentEvent::from_line(e->to_line());
  ASSERT_TRUE(sent);
  const std::vector<AllowRule> rules = {{"apply_patch", "src/**"}};
  EXPECT_FALSE(rules::any_matches(rules, "apply_patch", sent->extra.subject, sent->cwd, sent->extra.paths));
  EXPECT_FALSE(rules::suggest("apply_patch", sent->extra.subject, sent->cwd, sent->extra.paths));
}

}  // namespace
}  // namespace vesh

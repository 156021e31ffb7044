/*
 * Tests for writing an AgentEvent as one JSON line and reading it back. base_event and kHead fix a
 * known head, so a writer test can compare the whole line. Reader tests change one part of a valid
 * line and check whether it is accepted or refused. Writing emits fields in a fixed order, leaves
 * out unset extras and puts awaits_decision last. Reading takes keys in any order and skips
 * unknown keys, even repeated ones. It refuses a repeated known key, a wrong type and anything
 * around the object but whitespace. Refusals carry a short error message, even for megabyte
 * inputs.
 */
#include "core/events/event.h"

#include "tests/support/concat.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesh {
namespace {

// The exact text to_line writes for base_event's fields before "kind". The worktree and branch are
// absent there, so they are written as null rather than left out.
constexpr std::string_view kHead =
    R"({"agent":"claude-code","session_id":"s1","cwd":"/w/app","location":{"project":"app","worktree":null,"branch":null},)";

// The result matches kHead, and its extra is left at its default, so to_line writes no extra keys
// after the kind.
AgentEvent base_event(EventKind kind) {
  AgentEvent e;
  e.agent = Agent::ClaudeCode;
  e.session_id = "s1";
  e.cwd = "/w/app";
  e.location = Location{"app", std::nullopt, std::nullopt};
  e.kind = std::move(kind);
  return e;
}

// Every list has at least one entry, so writing and reading non-empty arrays inside a digest gets
// exercised.
TurnDigest sample_digest() {
  return TurnDigest{"Fix the login", {"login.rs", "auth.rs"}, {"cargo test"}, {"cargo test: 1 failed"}, 4, "Fixed."};
}

// On a parse failure this records a non-fatal failure that shows the text, then returns a default
// json::Value instead of dereferencing an empty result. A mistyped literal therefore fails the
// test rather than crashing it.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Each kind is written as an object with "type" first and its fields after it in a fixed order.
// Empty strings are still written, and a missing digest is written as null.
TEST(EventLine, WritesEachKindWithItsFieldsInOrder) {
  struct Case {
    EventKind kind;
    std::string_view json;
  };
  // The ToolStarted cases show that the input's keys keep their given order ("z" before "a")
  // rather than being sorted. The empty TurnDigest case shows every digest field written, with []
  // for the lists and 0 for tool_calls.
  const Case cases[] = {
      {EventKind::SessionStarted{}, R"({"type":"session_started"})"},
      {EventKind::SessionEnded{}, R"({"type":"session_ended"})"},
      {EventKind::PromptSubmitted{}, R"({"type":"prompt_submitted"})"},
      {EventKind::ApprovalNeeded{"Bash", "run npm test"}, R"({"type":"approval_needed","tool":"Bash","action":"run npm test"})"},
      {EventKind::ApprovalNeeded{"", ""}, R"({"type":"approval_needed","tool":"","action":""})"},
      {EventKind::QuestionAsked{"Which db?"}, R"({"type":"question_asked","question":"Which db?"})"},
      {EventKind::Finished{"Done.", std::nullopt}, R"({"type":"finished","message":"Done.","digest":null})"},
      {EventKind::Finished{"", sample_digest()},
       R"({"type":"finished","message":"","digest":{"prompt":"Fix the login","files_changed":["login.rs","auth.rs"],)"
       R"("commands":["cargo test"],"failures":["cargo test: 1 failed"],"tool_calls":4,"final_reply":"Fixed."}})"},
      {EventKind::Finished{"x", TurnDigest{}},
       R"({"type":"finished","message":"x","digest":{"prompt":"","files_changed":[],"commands":[],"failures":[],)"
       R"("tool_calls":0,"final_reply":""}})"},
      {EventKind::StoppedWithError{"rate_limit", "429", "partial"},
       R"({"type":"stopped_with_error","error":"rate_limit","details":"429","message":"partial"})"},
      {EventKind::ToolStarted{"Bash", parsed(R"({"z":1,"a":[true,null,2.5],"m":{"y":"","b":{}}})")},
       R"({"type":"tool_started","tool":"Bash","input":{"z":1,"a":[true,null,2.5],"m":{"y":"","b":{}}}})"},
      {EventKind::ToolStarted{"Read", json::Value()}, R"({"type":"tool_started","tool":"Read","input":null})"},
  };
  for (const auto& c : cases) {
    // The expected line is built as kHead, then "kind":, then the case's object, then the closing
    // brace of the whole event.
    EXPECT_EQ(base_event(c.kind).to_line(), testing::concat({kHead, R"("kind":)", c.json, "}"}));
  }
}

// Empty session_id and cwd are still written, because they are required fields. The extras follow
// "kind" only when set.
TEST(EventLine, WritesExtrasOnlyWhenSetAndAwaitsDecisionLast) {
  AgentEvent e = base_event(EventKind::ApprovalNeeded{"Edit", "edit a.rs"});
  e.agent = Agent::Codex;
  e.session_id = "";
  e.cwd = "";
  e.location = Location{"app", "app-fix", "fix/login"};
  // The extra fields in this initializer are taken in the order transcript_path, prompt, subject,
  // paths, awaits_decision. The expected line writes them in that same order.
  e.extra = {"/t/s.jsonl", "go", "src/a.rs", {}, true};
  EXPECT_EQ(e.to_line(),
            R"({"agent":"codex","session_id":"","cwd":"","location":{"project":"app","worktree":"app-fix","branch":"fix/login"},)"
            R"("kind":{"type":"approval_needed","tool":"Edit","action":"edit a.rs"},)"
            R"("transcript_path":"/t/s.jsonl","prompt":"go","subject":"src/a.rs","awaits_decision":true})");

  // With awaits_decision false and the other strings empty, only "subject" remains. A worktree of
  // nullopt is written as null even when the branch is set.
  e.extra = {"", "", "src/a.rs", {}, false};
  e.location = Location{"app", std::nullopt, "main"};
  EXPECT_EQ(e.to_line(),
            R"({"agent":"codex","session_id":"","cwd":"","location":{"project":"app","worktree":null,"branch":"main"},)"
            R"("kind":{"type":"approval_needed","tool":"Edit","action":"edit a.rs"},"subject":"src/a.rs"})");

  e.extra = {"/t/s.jsonl", "", "", {}, true};
  // Only the tail is checked here. The empty prompt and subject between transcript_path and
  // awaits_decision are left out.
  EXPECT_TRUE(e.to_line().ends_with(R"(,"transcript_path":"/t/s.jsonl","awaits_decision":true})"));

  // Every file of a patch follows the subject.
  e.extra = {"", "", "a.rs", {"a.rs", "b.rs"}, true};
  EXPECT_TRUE(e.to_line().ends_with(R"(,"subject":"a.rs","paths":["a.rs","b.rs"],"awaits_decision":true})"));
}

TEST(EventLine, EscapesOnlyWhatJsonRequires) {
  AgentEvent e = base_event(EventKind::PromptSubmitted{});
  e.extra.prompt = "line one\nline two\t\"q\" \\ / \x01 caf\u00E9 \U0001F600";
  const std::string line = e.to_line();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_TRUE(line.ends_with(
      R"(,"prompt":"line one\nline two\t\"q\" \\ / \u0001 caf)" "\u00E9 \U0001F600\"}"))
      << line;
}

// Writing and reading back gives the same event, for every kind.
TEST(EventLine, RoundTripsEveryKind) {
  // This covers each kind used in the writer test, plus edge values. These include an empty
  // question, a message with a newline, a negative and an exponent number, a non-ASCII escape in
  // tool input, and an input that is just a string.
  std::vector<AgentEvent> events;
  for (EventKind kind : std::initializer_list<EventKind>{
           EventKind::SessionStarted{},
           EventKind::SessionEnded{},
           EventKind::PromptSubmitted{},
           EventKind::ApprovalNeeded{"mcp__srv__tool", "use the tool tool from srv"},
           EventKind::QuestionAsked{""},
           EventKind::Finished{"Done.\nBye", std::nullopt},
           EventKind::Finished{"", sample_digest()},
           EventKind::StoppedWithError{"e", "", "m"},
           EventKind::ToolStarted{"Bash", parsed(R"({"command":"ls\n","n":[1,-2,3.5e10,"\u00E9"],"o":{"b":1,"a":2}})")},
           EventKind::ToolStarted{"X", json::Value()},
           EventKind::ToolStarted{"X", parsed(R"("just text")")},
       }) {
    events.push_back(base_event(kind));
  }
  // This case pushes limits: tool_calls at UINT32_MAX, an empty project and branch with a worktree
  // set, and extras with spaces, quotes and two paths. It is the only event here with every extra
  // filled in.
  AgentEvent full = base_event(EventKind::Finished{"ok", TurnDigest{"p", {}, {}, {}, UINT32_MAX, ""}});
  full.agent = Agent::Codex;
  full.location = Location{"", "wt", ""};
  full.extra = {"/t/a b.jsonl", " prompt with spaces ", "\"quoted\"", {"src/a.rs", "b c.rs"}, true};
  events.push_back(full);

  for (const AgentEvent& e : events) {
    const std::string line = e.to_line();
    auto back = AgentEvent::from_line(line);
    ASSERT_TRUE(back) << line << ": " << back.error();
    // On a mismatch, the event read back is written again so the two lines can be compared by eye.
    EXPECT_EQ(*back, e) << line << "\nread back as\n" << back->to_line();
  }
}

// Every key is out of writing order, at all three levels. The location has no "worktree" key, and
// the line has no "prompt", so both come back empty.
TEST(EventLine, ReadsFieldsInAnyOrder) {
  auto e = AgentEvent::from_line(
      R"({"awaits_decision":true,"kind":{"action":"run ls","tool":"Bash","type":"approval_needed"},"subject":"ls",)"
      R"("location":{"branch":"dev","project":"p"},"cwd":"/w","transcript_path":"/t","session_id":"abc","agent":"codex"})");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->agent, Agent::Codex);
  EXPECT_EQ(e->session_id, "abc");
  EXPECT_EQ(e->cwd, "/w");
  EXPECT_EQ(e->location, (Location{"p", std::nullopt, "dev"}));
  EXPECT_EQ(e->kind, EventKind(EventKind::ApprovalNeeded{"Bash", "run ls"}));
  // transcript_path "/t", no prompt, subject "ls", no paths, awaits_decision true.
  EXPECT_EQ(e->extra, (EventExtra{"/t", "", "ls", {}, true}));
}

// Leaving an optional part out reads the same as writing it as null, or false for awaits_decision.
// A line without "location" gives a default Location{}.
TEST(EventLine, ReadsOptionalPartsAsAbsent) {
  struct Case {
    std::string_view line;
    AgentEvent expected;
  };
  AgentEvent bare = base_event(EventKind::SessionStarted{});
  bare.session_id = "";
  bare.cwd = "";
  bare.location = Location{};
  // Each expected event is a copy of bare with one field changed, so a difference in any case
  // points to that field.
  AgentEvent finished = bare;
  finished.kind = EventKind::Finished{"m", std::nullopt};
  AgentEvent null_input = bare;
  null_input.kind = EventKind::ToolStarted{"Read", json::Value()};
  AgentEvent located = bare;
  located.location = Location{"p", std::nullopt, std::nullopt};

  const Case cases[] = {
      {R"({"agent":"claude-code","session_id":"","cwd":"","kind":{"type":"session_started"}})", bare},
      {R"({"agent":"claude-code","session_id":"","cwd":"","kind":{"type":"session_started"},"awaits_decision":false})",
       bare},
      {R"({"agent":"claude-code","session_id":"","cwd":"","kind":{"type":"finished","message":"m"}})", finished},
      {R"({"agent":"claude-code","session_id":"","cwd":"","kind":{"type":"finished","message":"m","digest":null}})",
       finished},
      {R"({"agent":"claude-code","session_id":"","cwd":"","kind":{"type":"tool_started","tool":"Read","input":null}})",
       null_input},
      {R"({"agent":"claude-code","session_id":"","cwd":"","location":{"project":"p"},"kind":{"type":"session_started"}})",
       located},
      {R"({"agent":"claude-code","session_id":"","cwd":"","location":{"project":"p","worktree":null,"branch":null},)"
       R"("kind":{"type":"session_started"}})",
       located},
  };
  for (const auto& c : cases) {
    auto e = AgentEvent::from_line(c.line);
    ASSERT_TRUE(e) << c.line << ": " << e.error();
    EXPECT_EQ(*e, c.expected) << c.line;
  }
}

// Unknown keys are skipped at the top, in the location, in the kind and in the digest, even when
// repeated with different values. Leading space and a trailing "\r\n" around the object are
// accepted.
TEST(EventLine, IgnoresUnknownKeysEvenWhenRepeated) {
  AgentEvent expected = base_event(EventKind::Finished{"m", sample_digest()});
  const std::string digest =
      R"({"x":1,"prompt":"Fix the login","files_changed":["login.rs","auth.rs"],"commands":["cargo test"],)"
      R"("failures":["cargo test: 1 failed"],"tool_calls":4,"final_reply":"Fixed.","x":[2]})";
  // "tool" is a known key only for some kinds. Under "finished" it counts as unknown, so repeating
  // it is allowed here.
  const std::string line =
      R"( {"hook_event_name":"Stop","agent":"claude-code","session_id":"s1","cwd":"/w/app","extra":{},"extra":null,)"
      R"("location":{"project":"app","color":"red","color":"blue"},)"
      R"("kind":{"type":"finished","tool":"Bash","tool":"Read","message":"m","digest":)" + digest + "}}\r\n";
  auto e = AgentEvent::from_line(line);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(*e, expected);

  // Inside a started tool's input every key belongs to the agent, and a digest
  // means nothing to any kind but a finished one.
  for (std::string_view kind : {R"({"type":"tool_started","tool":"T","input":{"a":1,"a":2}})",
                                R"({"type":"question_asked","question":"q","digest":{"prompt":1,"prompt":2}})"}) {
    // Both lines must be accepted. Repeated keys inside a tool's input are passed through and not
    // checked, and a digest under question_asked is skipped like any unknown key.
    auto other = AgentEvent::from_line(R"({"agent":"codex","session_id":"s","cwd":"","kind":)" + std::string(kind) + "}");
    EXPECT_TRUE(other) << kind << ": " << other.error();
  }
}

// Lines that differ from a valid one in one place.
struct Lines {
  // The members use default initializers, which run in declaration order. kind and head must stay
  // above ok, or ok would be built from strings that are not yet initialized.
  std::string kind = R"("kind":{"type":"session_started"})";
  std::string head = R"({"agent":"codex","session_id":"s","cwd":"/w",)";
  std::string ok = head + kind + "}";

  // with_kind swaps the kind object, with_top adds a top-level key after the kind, and
  // with_location puts a location before the kind. Each keeps the rest of ok unchanged.
  std::string with_kind(std::string_view k) const { return head + R"("kind":)" + std::string(k) + "}"; }
  std::string with_top(std::string_view extra) const { return head + kind + "," + std::string(extra) + "}"; }
  std::string with_location(std::string_view loc) const {
    return head + R"("location":)" + std::string(loc) + "," + kind + "}";
  }

  // Each digest key with a valid value, in the order the writer uses.
  static constexpr std::string_view digest_keys[][2] = {
      {"prompt", R"("p")"}, {"files_changed", "[]"}, {"commands", "[]"},
      {"failures", "[]"},   {"tool_calls", "0"},     {"final_reply", R"("r")"},
  };
  // A finished kind whose digest has `key` replaced by `value`, or left out when `value` is empty.
  std::string with_digest_key(std::string_view key, std::string_view value = {}) const {
    // d starts empty, so the first pair opens the object with "{" and later pairs are joined with
    // ",".
    std::string d;
    for (const auto& [k, v] : digest_keys) {
      // With no value, the matching key is dropped. For example, with_digest_key("tool_calls")
      // gives {"prompt":"p","files_changed":[],"commands":[],"failures":[],"final_reply":"r"}. A
      // key that is not in the table changes nothing.
      if (k == key && value.empty()) continue;
      d += (d.empty() ? "{\"" : ",\"") + std::string(k) + "\":" + std::string(k == key ? value : v);
    }
    return with_kind(R"({"type":"finished","message":"m","digest":)" + d + "}}");
  }
};

// A refused line must also carry a non-empty error, so a refusal cannot go silent.
void expect_rejected(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    auto e = AgentEvent::from_line(line);
    if (e) {
      ADD_FAILURE() << "accepted: " << line;
    } else {
      EXPECT_FALSE(e.error().empty()) << line;
    }
  }
}

// Refused: empty or whitespace-only text, JSON that is not an object, trailing or leading text,
// two objects, and trailing commas. Also refused: single-quoted keys, a form feed or a byte order
// mark before the object, and a NUL byte after it.
TEST(EventLine, RejectsAnythingButOneObject) {
  const Lines l;
  ASSERT_TRUE(AgentEvent::from_line(l.ok));
  expect_rejected({
      "", " ", "null", "[]", R"("text")", l.ok + "x", l.ok + "}", l.ok + l.ok, l.ok + ",", "x" + l.ok, "\f" + l.ok,
      R"({'agent':'codex'})", l.ok.substr(0, l.ok.size() - 1) + ",}",
      // Only spaces, tabs and line ends may stand around the object.
      "\xEF\xBB\xBF" + l.ok, l.ok + std::string(1, '\0'), l.ok + std::string(1, '\0') + "garbage",
  });
}

TEST(EventLine, RejectsMissingOrMistypedFields) {
  const Lines l;
  // "none" matches no digest key, so this is the full valid digest. Checking that it is accepted
  // shows that each refusal below comes from its one change.
  ASSERT_TRUE(AgentEvent::from_line(l.with_digest_key("none")));
  // Agent names are matched exactly, including case. awaits_decision must be a real bool, and
  // paths must be an array of strings. tool_calls must be an integer from 0 to 4294967295, so
  // 4294967296, which is 2^32, is refused.
  std::vector<std::string> bad = {
      // Top level.
      R"({"session_id":"s","cwd":"/w",)" + l.kind + "}",
      R"({"agent":"codex","cwd":"/w",)" + l.kind + "}",
      R"({"agent":"codex","session_id":"s",)" + l.kind + "}",
      R"({"agent":"codex","session_id":"s","cwd":"/w"})",
      R"({"agent":"claude","session_id":"s","cwd":"/w",)" + l.kind + "}",
      R"({"agent":"Codex","session_id":"s","cwd":"/w",)" + l.kind + "}",
      R"({"agent":null,"session_id":"s","cwd":"/w",)" + l.kind + "}",
      R"({"agent":"codex","session_id":1,"cwd":"/w",)" + l.kind + "}",
      R"({"agent":"codex","session_id":"s","cwd":null,)" + l.kind + "}",
      l.with_top(R"("prompt":null)"), l.with_top(R"("transcript_path":1)"), l.with_top(R"("subject":[])"),
      l.with_top(R"("awaits_decision":"true")"), l.with_top(R"("awaits_decision":null)"),
      l.with_top(R"("awaits_decision":1)"), l.with_top(R"("paths":"a.rs")"), l.with_top(R"("paths":["a",2])"),
      l.with_top(R"("paths":null)"),
      // The kind.
      l.with_kind("null"), l.with_kind(R"("session_started")"), l.with_kind("{}"), l.with_kind(R"({"type":null})"),
      l.with_kind(R"({"type":"Finished","message":"m"})"), l.with_kind(R"({"type":"stopped"})"),
      l.with_kind(R"({"type":"approval_needed","tool":"Bash"})"),
      l.with_kind(R"({"type":"approval_needed","action":"run ls"})"),
      l.with_kind(R"({"type":"approval_needed","tool":"Bash","action":null})"),
      l.with_kind(R"({"type":"question_asked"})"),
      l.with_kind(R"({"type":"finished","digest":null})"),
      l.with_kind(R"({"type":"finished","message":1})"),
      l.with_kind(R"({"type":"stopped_with_error","error":"e","message":"m"})"),
      l.with_kind(R"({"type":"tool_started","tool":"Bash"})"),
      l.with_kind(R"({"type":"tool_started","tool":null,"input":{}})"),
      l.with_kind(R"({"type":"finished","message":"m","digest":"none"})"),
      l.with_kind(R"({"type":"finished","message":"m","digest":[]})"),
      // The location.
      l.with_location("null"), l.with_location(R"("app")"), l.with_location("{}"),
      l.with_location(R"({"project":null})"), l.with_location(R"({"project":"p","worktree":1})"),
      l.with_location(R"({"project":"p","branch":false})"),
      // The digest.
      l.with_digest_key("files_changed", R"(["a",1])"), l.with_digest_key("commands", R"("ls")"),
      l.with_digest_key("failures", "null"), l.with_digest_key("prompt", "null"),
      l.with_digest_key("final_reply", "7"), l.with_digest_key("tool_calls", "-1"),
      l.with_digest_key("tool_calls", "4294967296"), l.with_digest_key("tool_calls", "1.5"),
      l.with_digest_key("tool_calls", R"("3")"), l.with_digest_key("tool_calls", "null"),
  };
  // Dropping any single digest key is refused, so every digest field is required. For a location,
  // by contrast, only the project is required.
  for (const auto& [key, value] : Lines::digest_keys) bad.push_back(l.with_digest_key(key));
  expect_rejected(bad);
}

// A repeated known key is refused even when both copies hold the same value. The second kind case
// repeats "type" with different values.
TEST(EventLine, RejectsARepeatedKnownKey) {
  const Lines l;
  std::vector<std::string> bad;
  for (std::string_view dup : {R"("agent":"codex")", R"("session_id":"s")", R"("cwd":"/w")",
                               R"("kind":{"type":"session_started"})", R"("location":{"project":"p"})",
                               R"("transcript_path":"t")", R"("prompt":"p")", R"("subject":"s")",
                               R"("paths":["a"])", R"("awaits_decision":true)"}) {
    bad.push_back(l.with_top(std::string(dup) + "," + std::string(dup)));
  }
  for (std::string_view kind : {R"({"type":"session_started","type":"session_started"})",
                                R"({"type":"session_ended","type":"session_started"})",
                                R"({"type":"approval_needed","tool":"a","tool":"a","action":"b"})",
                                R"({"type":"approval_needed","tool":"a","action":"b","action":"b"})",
                                R"({"type":"finished","message":"m","digest":null,"digest":null})",
                                R"({"type":"tool_started","tool":"t","input":1,"input":2})"}) {
    bad.push_back(l.with_kind(kind));
  }
  for (std::string_view loc : {R"({"project":"p","project":"p"})", R"({"project":"p","worktree":null,"worktree":null})",
                               R"({"project":"p","branch":"b","branch":"b"})"}) {
    bad.push_back(l.with_location(loc));
  }
  for (const auto& [key, value] : Lines::digest_keys) {
    // Passing "value,"key":value" as the replacement writes the key twice. For tool_calls that
    // gives "tool_calls":0,"tool_calls":0.
    bad.push_back(l.with_digest_key(key, std::string(value) + ",\"" + std::string(key) + "\":" + std::string(value)));
  }
  expect_rejected(bad);
}

// A line of megabytes is taken or refused at the cost of its length whatever
// its shape, and a refusal says why in a few words rather than quoting it.
TEST(EventLine, HugeLinesAreTakenOrRefusedInShort) {
  // One million, large enough that any quadratic cost or quoting of the input would show.
  constexpr std::size_t n = 1'000'000;
  const Lines l;
  const std::string digits(n, '7');
  // Wraps a raw input in a ToolStarted kind inside an otherwise valid line.
  auto tool = [&](std::string_view input) {
    return l.with_kind(R"({"type":"tool_started","tool":"T","input":)" + std::string(input) + "}");
  };
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string line;
    // Only a substring is checked, so the rest of the wording can change freely.
    std::string_view error;  // a part of the message
  } refused[] = {
      {tool(digits), "number out of range"},
      {tool("[-" + digits + "]"), "number out of range"},
      {tool("1e" + digits), "number out of range"},
      {l.with_top(R"("n":)" + digits), "number out of range"},
      {digits, "number out of range"},
      {tool("[0" + repeat(",0", 500'000) + "]"), "more than 500000 values"},
      {l.with_top(R"("prompt":")" + std::string(n, 'p')), "unterminated string"},
      {R"({"agent":")" + std::string(n, 'x') + R"(","session_id":"s","cwd":"/w",)" + l.kind + "}", "unknown agent"},
      {l.with_kind(R"({"type":")" + std::string(n, 'x') + R"("})"), "unknown kind"},
  };
  for (const auto& c : refused) {
    auto e = AgentEvent::from_line(c.line);
    ASSERT_FALSE(e) << c.error;
    // Under 200 bytes, so a refusal cannot echo the million-character input.
    EXPECT_LT(e.error().size(), 200u) << c.error;
    EXPECT_NE(e.error().find(c.error), std::string::npos) << e.error().substr(0, 200);
  }

  // Large but sane numbers as the JSON library reads them; strings whole.
  auto e = AgentEvent::from_line(tool(R"({"u":18446744073709551616,"f":-1e300,"tiny":1e-400,"long":0.)" +
                                      std::string(n, '3') + R"(,"s":")" + std::string(n, 's') + R"(\n"})"));
  ASSERT_TRUE(e) << e.error().substr(0, 200);
  const json::Value want = {{"u", 18446744073709551616.0}, {"f", -1e300},
                            {"tiny", 0.0},  {"long", 0.3333333333333333},
                            {"s", std::string(n, 's') + "\n"}};
  EXPECT_EQ(e->kind, EventKind(EventKind::ToolStarted{"T", want}));

  auto prompt = AgentEvent::from_line(l.with_top(R"("prompt":")" + std::string(n, 'p') + "\""));
  ASSERT_TRUE(prompt) << prompt.error().substr(0, 200);
  EXPECT_EQ(prompt->extra.prompt, std::string(n, 'p'));
  // Many values, well within the bound.
  auto values = AgentEvent::from_line(tool("[0" + repeat(",1", 100'000) + "]"));
  ASSERT_TRUE(values) << values.error();
  EXPECT_EQ(values->kind.get<EventKind::ToolStarted>()->input.size(), 100'001u);
}

// 4294967295 is UINT32_MAX. It is the largest accepted count, one below the value refused in
// RejectsMissingOrMistypedFields.
TEST(EventLine, AcceptsTheWidestToolCallCount) {
  auto e = AgentEvent::from_line(
      R"({"agent":"codex","session_id":"s","cwd":"","kind":{"type":"finished","message":"","digest":)"
      R"({"prompt":"","files_changed":[],"commands":[],"failures":[],"tool_calls":4294967295,"final_reply":""}}})");
  ASSERT_TRUE(e) << e.error();
  const auto* finished = e->kind.get<EventKind::Finished>();
  ASSERT_TRUE(finished && finished->digest);
  EXPECT_EQ(finished->digest->tool_calls, UINT32_MAX);
}

}  // namespace
}  // namespace vesh

/*
 * Tests how agent hook events become spoken requests and status lines. speech_for decides whether
 * an event is spoken at all, and with which kind, priority and fields. approval_line and asks_user
 * shape the approval prompt and detect real questions, display_update gives a short status line,
 * and to_json writes a request out. Every event is built through event_of, so all cases share one
 * session, working directory and project/branch location. The spoken place they expect is
 * therefore the fixed kPlace string.
 */
#include "core/session/speech.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vesh::speech {
namespace {

// Gives every event the same session id, directory and location, with Claude Code as the default
// agent. Claude Code is spoken as Claude in the expected lines, while Codex keeps its own name.
AgentEvent event_of(EventKind kind, Agent agent = Agent::ClaudeCode) {
  AgentEvent e;
  e.agent = agent;
  e.session_id = "s1";
  e.cwd = "/work/web-shop";
  e.location.project = "web-shop";
  e.location.branch = "feature/cart";
  e.kind = std::move(kind);
  return e;
}

// The spoken form of project web-shop on branch feature/cart. The hyphen and slash become spaces
// and the branch gets a trailing word; approval and question lines embed this string.
constexpr std::string_view kPlace = "web shop, feature cart branch";

// Every field holds a distinct value, so an equality check on a forwarded digest catches any
// dropped field. The same values reappear in the JSON test.
TurnDigest sample_digest() {
  TurnDigest d;
  d.prompt = "fix the cart";
  d.files_changed = {"cart.ts"};
  d.commands = {"npm test"};
  d.tool_calls = 3;
  d.final_reply = "Done.";
  return d;
}

TEST(SpeechFor, EachEventKindGivesItsKindPriorityAndFields) {
  // Lifecycle events and tool starts give no speech at all.
  EXPECT_FALSE(speech_for(event_of(EventKind::SessionStarted{})));
  EXPECT_FALSE(speech_for(event_of(EventKind::SessionEnded{})));
  EXPECT_FALSE(speech_for(event_of(EventKind::PromptSubmitted{})));
  EXPECT_FALSE(speech_for(event_of(EventKind::ToolStarted{"Bash", nullptr})));

  // Codex is used here to show that the agent name comes from the event. session_key and id stay
  // empty and zero because speech_for does not assign them.
  auto approval = speech_for(event_of(EventKind::ApprovalNeeded{"Bash", "run npm test"}, Agent::Codex));
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->kind, SpeechKind::Approval);
  EXPECT_EQ(approval->priority, Priority::High);
  EXPECT_EQ(approval->agent, "Codex");
  EXPECT_EQ(approval->name, kPlace);
  EXPECT_EQ(approval->text, "Codex needs approval to run npm test. Allow once, allow always, or deny?");
  EXPECT_TRUE(approval->session_key.empty());
  EXPECT_EQ(approval->id, 0u);
  EXPECT_FALSE(approval->final_message || approval->digest || approval->error || approval->voice);

  auto question = speech_for(event_of(EventKind::QuestionAsked{"Which port?"}));
  ASSERT_TRUE(question);
  EXPECT_EQ(question->kind, SpeechKind::Approval);
  EXPECT_EQ(question->priority, Priority::High);
  EXPECT_EQ(question->text, "Claude is waiting for your answer at web shop, feature cart branch.");

  // A reply ending in a real question is promoted to a high-priority approval-kind waiting line.
  // The reply and digest are dropped instead of being summarised.
  auto asking = speech_for(event_of(EventKind::Finished{"Should I deploy it?", sample_digest()}));
  ASSERT_TRUE(asking);
  EXPECT_EQ(asking->kind, SpeechKind::Approval);
  EXPECT_EQ(asking->priority, Priority::High);
  EXPECT_EQ(asking->text, waiting_line("Claude", kPlace));
  EXPECT_FALSE(asking->final_message || asking->digest);

  // A reply that asks nothing gives a low-priority summary carrying the raw reply and the digest.
  // It has no prepared text, so the wording is left to the consumer of the request.
  auto summary = speech_for(event_of(EventKind::Finished{"  Fixed the cart.\n", sample_digest()}));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kind, SpeechKind::Summary);
  EXPECT_EQ(summary->priority, Priority::Low);
  EXPECT_EQ(summary->final_message, "  Fixed the cart.\n");  // exactly as the event carried it
  EXPECT_EQ(summary->digest, sample_digest());
  EXPECT_FALSE(summary->text);

  // An empty reply with no digest still yields a summary rather than nothing.
  auto no_digest = speech_for(event_of(EventKind::Finished{"", std::nullopt}));
  ASSERT_TRUE(no_digest);
  EXPECT_EQ(no_digest->kind, SpeechKind::Summary);
  EXPECT_EQ(no_digest->final_message, "");
  EXPECT_FALSE(no_digest->digest);

  // The middle part is blank, so only the first and last parts are joined.
  auto failure = speech_for(event_of(EventKind::StoppedWithError{"rate_limit", "", "slow down"}));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SpeechKind::StopFailure);
  EXPECT_EQ(failure->priority, Priority::Normal);
  EXPECT_EQ(failure->error, "rate_limit | slow down");
}

// Blank parts, including whitespace-only ones such as three spaces or a tab, are dropped, while
// kept parts keep their own spaces. So " a " and "b" join to " a  | b", with the double space
// coming from the part itself. When every part is blank the error is empty but still set.
TEST(SpeechFor, StopFailureJoinsTheNonBlankPartsUntrimmed) {
  struct Case {
    EventKind::StoppedWithError parts;
    std::string error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"", "overloaded", "   "}, "overloaded"},
           {{"", "", ""}, ""},
           {{" a ", "\t", "b"}, " a  | b"},
           {{"x", "y", "z"}, "x | y | z"},
       }) {
    auto r = speech_for(event_of(c.parts));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, c.error);  // present even when empty
  }
}

// A name starting with mcp__ is read as mcp__<server>__<tool>, and hyphens and underscores in the
// server become spaces (my-server_x gives my server x). An empty or punctuation-only server gives
// just MCP. A single-underscore prefix is no MCP name and falls back to the action text.
TEST(ApprovalLine, McpToolsNameTheirServerAndOthersTheAction) {
  struct Case {
    std::string_view tool;
    std::string_view expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"mcp__github__create_issue", "Claude wants to use the github MCP at shop. Allow once, allow always, or deny?"},
           {"mcp__my-server_x", "Claude wants to use the my server x MCP at shop. Allow once, allow always, or deny?"},
           {"mcp__", "Claude wants to use MCP at shop. Allow once, allow always, or deny?"},
           {"mcp____tool", "Claude wants to use MCP at shop. Allow once, allow always, or deny?"},
           {"mcp__ - __x", "Claude wants to use MCP at shop. Allow once, allow always, or deny?"},
           {"mcp_github", "Claude needs approval to do it. Allow once, allow always, or deny?"},
           {"Bash", "Claude needs approval to do it. Allow once, allow always, or deny?"},
       })
    EXPECT_EQ(approval_line("Claude", "shop", c.tool, "do it"), c.expected) << c.tool;
}

TEST(AsksUser, OnlyAQuestionThatIsNoCourtesyOffer) {
  struct Case {
    std::string_view message;
    bool asks;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Which database should I use?", true},
           {"I fixed it. Which one next?**", true},
           {"Ready?  ` * ", true},
           {"Done. Want me to also add tests?", false},
           {"Done. WOULD YOU LIKE more?", false},
           {"Is that right? I changed it.", false},
           {"Any questions?\n Let me know!", false},
           {"Fixed it!\nLet me know if anything else?", false},
           {"What now?\n", true},
           {"", false},
           {"***", false},
           {"?", true},
       })
    EXPECT_EQ(asks_user(c.message), c.asks) << c.message;
}

// Question text loses emphasis marks and is trimmed, falling back to the bare phrase when nothing
// is left. A finished reply gives its first sentence after heading marks are dropped; the period
// in 1.2 does not end a sentence, and the cut is 140 characters with no ellipsis. A
// whitespace-only reply gives Finished, while a markup-only one gives an empty line. With
// rate_limit and m the stop line takes rate_limit, with only overloaded it takes that, and with
// all parts blank it says API error.
TEST(DisplayUpdate, StatusLinePerEventKind) {
  std::string sentence(300, 'a');
  struct Case {
    EventKind kind;
    std::optional<std::string> line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {EventKind::SessionStarted{}, "Session started"},
           {EventKind::SessionEnded{}, std::nullopt},
           {EventKind::PromptSubmitted{}, "Working\u2026"},
           {EventKind::ToolStarted{"Bash", nullptr}, std::nullopt},
           {EventKind::ApprovalNeeded{"Bash", "run ls"}, "Needs approval to run ls"},
           {EventKind::QuestionAsked{"  Which **port**?  "}, "Waiting for your answer: Which port?"},
           {EventKind::QuestionAsked{"``` ###"}, "Waiting for your answer"},
           {EventKind::Finished{"## Done.  Tests\n\tpass. More", std::nullopt}, "Done."},
           {EventKind::Finished{"Version 1.2 is out", std::nullopt}, "Version 1.2 is out"},
           {EventKind::Finished{sentence + ". Next.", std::nullopt}, std::string(140, 'a')},
           {EventKind::Finished{" \n ", std::nullopt}, "Finished"},
           {EventKind::Finished{"***", std::nullopt}, ""},
           {EventKind::StoppedWithError{"", "overloaded", "  "}, "Stopped: overloaded"},
           {EventKind::StoppedWithError{"rate_limit", "", "m"}, "Stopped: rate_limit"},
           {EventKind::StoppedWithError{"", "", ""}, "Stopped: API error"},
       })
    EXPECT_EQ(display_update(event_of(c.kind)), c.line) << c.kind.type();
}

// 200 two-byte characters are cut to 140 characters, which is 280 bytes; a byte-based cut would
// leave 140 bytes.
TEST(DisplayUpdate, ShortFormCountsCharactersNotBytes) {
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "\u00e9";  // two bytes each
  auto line = display_update(event_of(EventKind::Finished{long_text, std::nullopt}));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), 280u);
}

// kind, agent and name are always written. text, final_message, error and voice follow in that
// order and only when set, and the digest comes right after final_message. session_key, id and
// generation are left out even when set. The digest is written whole, including its empty failures
// list.
TEST(SpeechJson, KeysInOrderOnlyWhenSetAndNoEngineFields) {
  SpeechRequest summary;
  summary.session_key = "claude-code:s1";
  summary.id = 7;
  summary.generation = 3;
  summary.agent = "Claude";
  summary.name = "shop";
  summary.kind = SpeechKind::Summary;
  summary.final_message = "Done.";
  summary.digest = sample_digest();
  EXPECT_EQ(json::dump(to_json(summary)),
            R"({"kind":"summary","agent":"Claude","name":"shop","final_message":"Done.","digest":{"prompt":"fix the cart",)"
            R"("files_changed":["cart.ts"],"commands":["npm test"],"failures":[],"tool_calls":3,"final_reply":"Done."}})");

  summary.voice = "voice-1";
  summary.digest.reset();
  EXPECT_EQ(json::dump(to_json(summary)),
            R"({"kind":"summary","agent":"Claude","name":"shop","final_message":"Done.","voice":"voice-1"})");

  SpeechRequest failure;
  failure.agent = "Codex";
  failure.name = "api";
  failure.kind = SpeechKind::StopFailure;
  // An empty error is still written, because being set is what the output reflects.
  failure.error = "";
  EXPECT_EQ(json::dump(to_json(failure)), R"({"kind":"stop_failure","agent":"Codex","name":"api","error":""})");

  SpeechRequest all;
  all.kind = SpeechKind::Approval;
  all.voice = "v";
  all.error = "e";
  all.text = "t";
  all.final_message = "f";
  EXPECT_EQ(json::dump(to_json(all)),
            R"({"kind":"approval","agent":"","name":"","text":"t","final_message":"f","error":"e","voice":"v"})");
}

}  // namespace
}  // namespace vesh::speech

/*
 * Checks chat, which turns a Claude Code or Codex JSONL transcript into ChatItems holding a role,
 * text, tool lines and a millisecond timestamp. It also checks the pieces chat uses: Builder
 * merges runs of assistant text and runs of tool lines, tool_line renders one call as its name
 * plus a one-line subject, and is_system_text flags injected text so that it is left out. Fixture
 * files cover whole transcripts, and TempDir files cover reading edge cases.
 */
#include "core/insight/transcript.h"

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vesh::transcript {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vesh::testing::TempDir;

const fs::path fixtures = fs::path(VESH_FIXTURES) / "transcripts";

// Text items carry no tool lines and tool items carry no text. A ts of 0 is what a line without a
// timestamp yields.
ChatItem user(std::string text, std::int64_t ts) { return {ChatRole::User, std::move(text), {}, ts}; }
ChatItem assistant(std::string text, std::int64_t ts) { return {ChatRole::Assistant, std::move(text), {}, ts}; }
ChatItem tools(std::vector<std::string> lines, std::int64_t ts) { return {ChatRole::Tools, {}, std::move(lines), ts}; }

}  // namespace
}  // namespace vesh::transcript

namespace vesh {
void PrintTo(const ChatItem& item, std::ostream* os) {
  *os << "{" << static_cast<int>(item.role) << ", \"" << item.text << "\", [";
  for (const auto& t : item.tools) *os << "\"" << t << "\" ";
  *os << "], " << item.ts_ms << "}";
}
}  // namespace vesh

namespace vesh::transcript {
namespace {

// ---------------------------------------------------------------- Claude Code

TEST(ClaudeChat, MergesRunsAndSkipsSystemSidechainAndMetaLines) {
  // User texts stay separate items, while consecutive assistant texts join with a blank line. A
  // merged item keeps the timestamp of its first part.
  auto items = chat(fixtures / "claude_chat.jsonl", Agent::ClaudeCode);
  EXPECT_THAT(items,
              ElementsAre(user("Fix the failing test", 1741942802500), user("And keep it short", 1741942803000),
                          assistant("I'll look.\n\nFound it.\n\nCaveat: it is flaky.", 1741942804000),
                          // The user line between holds only a tool result, so the Edit joins the run.
                          tools({"Bash pnpm test", "Read /w/src/app.ts", "Edit /w/src/app.ts"}, 1741942807000),
                          // "isSidechain" as a string is not the boolean true.
                          assistant("Done: the test passes.", 1741942811000), user("Thanks!", 1741942812000),
                          tools({"Grep TODO"}, 1741942813000), assistant("No time on this line.", 0)));
}

TEST(ClaudeChat, UnreadableFilesGiveNothing) {
  TempDir dir;
  EXPECT_TRUE(chat(dir / "missing.jsonl", Agent::ClaudeCode).empty());
  // A folder reads as nothing, like a missing or empty file.
  EXPECT_TRUE(chat(dir.path(), Agent::ClaudeCode).empty()) << "a folder";
  EXPECT_TRUE(chat(dir.write("empty.jsonl", ""), Agent::Codex).empty());
}

TEST(ClaudeChat, StopsAtTheFirstLineThatIsNotUtf8) {
  TempDir dir;
  auto path = dir.write("t.jsonl",
                        R"({"type":"user","message":{"content":"first"}})"
                        "\n"
                        "{\"type\":\"user\",\"message\":{\"content\":\"bad \xC3\x28\"}}\n"
                        R"({"type":"user","message":{"content":"after"}})"
                        "\n");
  // Reading stops at the first line that is not valid UTF-8: earlier items stay, and the bad line
  // and everything after it are dropped.
  EXPECT_THAT(chat(path, Agent::ClaudeCode), ElementsAre(user("first", 0)));
}

// The 401 user lines never merge. The max_chat_items limit keeps the newest, dropping "prompt 0",
// so the list runs from "prompt 1" to "prompt 400".
TEST(ClaudeChat, KeepsTheNewest400Items) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 401; ++i)
    lines += R"({"type":"user","message":{"content":"prompt )" + std::to_string(i) + "\"}}\n";
  auto items = chat(dir.write("long.jsonl", lines), Agent::ClaudeCode);
  ASSERT_EQ(items.size(), max_chat_items);
  EXPECT_EQ(items.front().text, "prompt 1");
  EXPECT_EQ(items.back().text, "prompt 400");
}

TEST(ClaudeChat, LongLinesAndCrLfLineEnds) {
  // A line far beyond the 8 KiB buffer, and CR LF endings.
  TempDir dir;
  const std::string big(50'000, 'x');
  auto path = dir.write("t.jsonl", R"({"type":"assistant","message":{"content":")" + big + "\"}}\r\n" +
                                       R"({"type":"user","message":{"content":"next"}})" + "\r\n");
  // Both lines read, so the CR is dropped before parsing, and the 50,000-character text arrives
  // whole.
  EXPECT_THAT(chat(path, Agent::ClaudeCode), ElementsAre(assistant(big, 0), user("next", 0)));
}

// ---------------------------------------------------------------- Codex

TEST(CodexChat, MessagesAndToolCalls) {
  auto items = chat(fixtures / "codex_chat.jsonl", Agent::Codex);
  // Tool calls from consecutive lines join into one tools item. Command arrays are joined with
  // spaces, as in "Bash bash -lc cat README.md".
  EXPECT_THAT(items, ElementsAre(user("Run the tests", 1741942801000), assistant("Running them now.", 1741942803000),
                                 tools({"Bash cargo test", "shell ls -la", "apply_patch src/lib.rs",
                                        "Bash bash -lc cat README.md"},
                                       1741942804000),
                                 assistant("All green.\n\nSecond part.", 1741942809000)));
}

// A non-empty string "name" is used, otherwise "shell"; exec_command and shell are shown as Bash.
// The subject comes from "cmd" or "command" in the JSON held in "arguments", then from "input" as
// text or an object. In the custom_tool_call case a null "input" leaves only the name.
TEST(CodexChat, ToolNameAndInput) {
  struct Case {
    const char* payload;
    const char* line;
  } cases[] = {
      {R"({"type":"function_call","name":"exec_command","arguments":"{\"cmd\":\"make\"}"})", "Bash make"},
      {R"({"type":"function_call","name":"shell","arguments":"{\"command\":[\"ls\"]}"})", "Bash ls"},
      {R"({"type":"function_call","name":"","arguments":"{\"command\":\"pwd\"}"})", "shell pwd"},
      {R"({"type":"function_call","name":7,"arguments":"{\"command\":\"pwd\"}"})", "shell pwd"},
      {R"({"type":"function_call","arguments":"{\"command\":\"pwd\"}"})", "shell pwd"},
      {R"({"type":"function_call","name":"update_plan","arguments":"{\"plan\":[]}"})", "update_plan"},
      // "arguments" that is not JSON falls through to "input", then "action".
      {R"({"type":"function_call","name":"Bash","arguments":"not json","input":"echo hi"})", "Bash echo hi"},
      {R"({"type":"function_call","name":"Bash","arguments":"{","input":{"command":"obj"}})", "Bash obj"},
      {R"({"type":"custom_tool_call","name":"Bash","input":"echo from input"})", "Bash echo from input"},
      {R"({"type":"custom_tool_call","name":"Bash","input":null,"action":{"command":"not used"}})", "Bash"},
      {R"({"type":"local_shell_call","action":{"type":"exec","command":["git","status"]}})", "shell git status"},
      {R"({"type":"local_shell_call","name":"Bash"})", "Bash"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The wrapping line has no timestamp, hence 0, and holds one call, so each case gives exactly
    // one tools item.
    auto path = dir.write("t.jsonl", std::string(R"({"type":"response_item","payload":)") + c.payload + "}\n");
    EXPECT_THAT(chat(path, Agent::Codex), ElementsAre(tools({c.line}, 0))) << c.payload;
  }
}

// ---------------------------------------------------------------- building blocks

TEST(ChatBuilder, OnlyAssistantTextsAndToolLinesMerge) {
  Builder b;
  b.text(ChatRole::Assistant, "one", 1);
  b.text(ChatRole::Assistant, " \n\t", 2);  // blank: nothing, and the run goes on
  b.text(ChatRole::Assistant, "two", 3);
  // A tool line after assistant text starts a new tools item rather than joining the text.
  b.tool("Bash a", 4);
  b.tool("Bash b", 5);
  b.text(ChatRole::User, "u1", 6);
  b.text(ChatRole::User, "u2", 7);
  b.text(ChatRole::Assistant, "three", 8);
  EXPECT_THAT(b.items, ElementsAre(assistant("one\n\ntwo", 1), tools({"Bash a", "Bash b"}, 4), user("u1", 6),
                                   user("u2", 7), assistant("three", 8)));
}

// The cut counts characters, not bytes: 300 two-byte characters become 120, that is 240 bytes.
// Only the part before the first CR or LF is kept, and an empty subject also drops the space, as
// the "\nls" case gives just "Bash".
TEST(ToolLine, SubjectFirstLineCutTo120Characters) {
  const std::string long_subject = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s;
  }();
  std::string cut;
  for (int i = 0; i < 120; ++i) cut += "\xC3\xA9";

  struct Case {
    const char* tool;
    json::Value input;
    std::string line;
  } cases[] = {
      {"Bash", {{"command", "pnpm test"}}, "Bash pnpm test"},
      {"Bash", {{"command", "first\r\nsecond"}}, "Bash first"},
      {"Bash", {{"command", long_subject}}, "Bash " + cut},
      // The command array is not trimmed, so its subject can begin with a line feed.
      {"Bash", {{"command", json::Value::array({"\nls"})}}, "Bash"},
      {"TodoWrite", {{"todos", json::Value::array()}}, "TodoWrite"},
      {"mcp__x__y", nullptr, "mcp__x__y"},
  };
  // tool_line takes the input by pointer. A null pointer, as for "Read" below, gives the bare
  // name, just as a null JSON value does.
  for (const auto& c : cases) EXPECT_EQ(tool_line(c.tool, &c.input), c.line) << c.tool;
  EXPECT_EQ(tool_line("Read", nullptr), "Read");
}

TEST(IsSystemText, Markers) {
  struct Case {
    const char* text;
    bool system;
  } cases[] = {
      {"<command-name>/clear</command-name>", true},
      {"<local-command-stdout>x</local-command-stdout>", true},
      {"<system-reminder>x", true},
      {"  \n Caveat: below", true},
      {"[Request interrupted by user]", true},
      {"# AGENTS.md instructions", true},
      {"<environment_context>", true},
      {"<user_instructions>", true},
      {"", true},
      {" \t\u00A0", true},
      {"caveat: lower case", false},
      {"Please fix <command-name>", false},
      {"# AGENTS", false},
      {"Fix the bug", false},
  };
  // Markers match at the start after leading whitespace and are case-sensitive, so "Caveat:"
  // counts but "caveat:" and a marker later in the text do not. "# AGENTS" alone is not enough.
  // Empty or whitespace-only text, a non-breaking space included, counts as system text.
  for (const auto& c : cases) EXPECT_EQ(is_system_text(c.text), c.system) << "'" << c.text << "'";
}

}  // namespace
}  // namespace vesh::transcript

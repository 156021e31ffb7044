/*
 * Tests claude_turn_digest, which reads a JSONL transcript and sums up its last qualifying user
 * prompt and everything after it into a TurnDigest: prompt, files changed, commands, failures,
 * tool call count and final reply. The small builders below produce transcript lines as JSON text,
 * and digest_of writes them to a temporary file so each case reads its own transcript. The tests
 * pin which line counts as the prompt, how tool results are paired with their calls by id, the
 * list limits, the character-based truncation, and how reading stops on bad input.
 */
#include "core/events/digest.h"

#include "tests/support/concat.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vesh::digest {
namespace {

namespace fs = std::filesystem;
using vesh::testing::TempDir;
using json::Value;

// Fixture transcripts live in a digest folder under the directory given by VESH_FIXTURES.
const fs::path kFixtures = fs::path(VESH_FIXTURES) / "digest";


// Transcript lines in the shape Claude Code writes them.
std::string user(Value content, bool meta = false) {
  // A meta line gets isMeta set to the boolean true, which keeps it from being taken as the
  // prompt; a string "true" does not have that effect.
  Value line = {{"parentUuid", nullptr}, {"type", "user"}, {"message", {{"role", "user"}, {"content", std::move(content)}}}};
  if (meta) line["isMeta"] = true;
  return json::dump(line);
}
// Content is usually an array of text and tool_use elements; a plain string content is not walked
// for the final reply.
std::string assistant(Value content) {
  return json::dump(
      {{"type", "assistant"}, {"message", {{"role", "assistant"}, {"model", "m"}, {"content", std::move(content)}}}});
}
Value text(std::string t) { return {{"type", "text"}, {"text", std::move(t)}}; }
Value tool_use(std::string id, std::string name, Value input) {
  return {{"type", "tool_use"}, {"id", std::move(id)}, {"name", std::move(name)}, {"input", std::move(input)}};
}
// Only calls named exactly Bash feed the commands list, and their command also labels any failed
// result for the same id.
Value bash(std::string id, std::string command) { return tool_use(std::move(id), "Bash", {{"command", std::move(command)}}); }
// The result is paired with its call through tool_use_id, and it is listed as a failure only when
// is_error is the JSON boolean true.
Value result(std::string id, Value content, bool error) {
  return {{"type", "tool_result"}, {"tool_use_id", std::move(id)}, {"content", std::move(content)}, {"is_error", error}};
}

// Binary mode writes the bytes unchanged, so the tests can feed invalid UTF-8; each line gets its
// own newline, so an empty vector yields an empty file.
std::optional<TurnDigest> digest_of(const std::vector<std::string>& lines) {
  TempDir tmp;
  fs::path p = tmp.path() / "t.jsonl";
  std::ofstream out(p, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
  out.close();
  return claude_turn_digest(p);
}

// With a multibyte s the result has n characters but more bytes, which lets the truncation tests
// tell characters apart from bytes.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Digest, WholeTurnFromFixture) {
  auto d = claude_turn_digest(kFixtures / "turn.jsonl");
  ASSERT_TRUE(d);
  // The text elements joined with single spaces, untrimmed; the meta lines after
  // it and the earlier turn play no part.
  EXPECT_EQ(d->prompt, "Fix the login bug \nsee screenshot  ");
  // The same name edited in two folders is listed once.
  EXPECT_EQ(d->files_changed, (std::vector<std::string>{"login.ts", "notes.md", "session.ts", "explore.ipynb"}));
  // Only the first line of a command, and a repeated one once.
  EXPECT_EQ(d->commands, std::vector<std::string>{"npm test -- --watch=false"});
  EXPECT_EQ(d->failures, (std::vector<std::string>{
                             "npm test -- --watch=false: FAIL src/login.test.ts expected 200 received 401",
                             "Edit login.ts: String to replace not found in file.",
                             "a tool: permission denied",
                         }));
  EXPECT_EQ(d->tool_calls, 9u);
  // The last line with text wins, even though a tool call comes after it.
  EXPECT_EQ(d->final_reply, "Done.\nAll tests pass now.");

  // The expected list fixes the order in which to_json writes its keys, not only which keys it
  // writes.
  std::vector<std::string> keys;
  const Value written = to_json(*d);
  for (const auto& item : written.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"prompt", "files_changed", "commands", "failures", "tool_calls",
                                            "final_reply"}));
}

// A missing file, a directory, an empty file and a transcript with no qualifying user line all
// yield nullopt rather than an empty digest.
TEST(Digest, NoPromptGivesNone) {
  EXPECT_EQ(claude_turn_digest(kFixtures / "no_prompt.jsonl"), std::nullopt);
  TempDir tmp;
  EXPECT_EQ(claude_turn_digest(tmp.path() / "missing.jsonl"), std::nullopt);
  EXPECT_EQ(claude_turn_digest(tmp.path()), std::nullopt);
  EXPECT_EQ(digest_of({}), std::nullopt);
  EXPECT_EQ(digest_of({"", "not json", assistant({text("hi")})}), std::nullopt);
}

// The child process reads a FIFO that has no writer; if it blocks, alarm(10) kills it with a
// signal, which fails ExitedWithCode(0), and _Exit skips cleanup in the forked child.
TEST(DigestDeathTest, FifoTranscriptNeverBlocks) {
  TempDir tmp;
  fs::path fifo = tmp.path() / "t.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        ::alarm(10);
        std::_Exit(claude_turn_digest(fifo) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each case puts its line after a qualifying earlier prompt, so a line that qualifies replaces it
// and one that does not leaves it in place; a blank string made of spaces, a newline and an
// ideographic space does not qualify, and with a repeated type key the later one, system, decides.
TEST(Digest, WhichLineIsThePrompt) {
  const std::string earlier = user("earlier");
  struct Case {
    const char* what;
    std::string line;
    std::string prompt;  // "earlier" when the line does not qualify
  } cases[] = {
      {"string kept untrimmed", user("  do it \n"), "  do it \n"},
      {"meta line", user("meta", true), "earlier"},
      {"isMeta not a boolean", R"({"type":"user","isMeta":"true","message":{"content":"quoted"}})", "quoted"},
      {"isMeta false", R"({"type":"user","isMeta":false,"message":{"content":"plain"}})", "plain"},
      {"blank string", user(" \n\u3000"), "earlier"},
      {"tool results only", user(Value::array({result("t", "out", false)})), "earlier"},
      {"text element among others", user(Value::array({result("t", "out", false), text("a"), {{"text", "b"}}})),
       "a b"},
      {"empty text element still counts", user(Value::array({text("")})), ""},
      {"text element with non-string text", user(Value::array({{{"type", "text"}, {"text", 3}}})), ""},
      {"content an object", user({{"type", "text"}, {"text", "x"}}), "earlier"},
      {"escaped type", R"({"type":"\u0075ser","message":{"content":"escaped"}})", "escaped"},
      {"spaced keys", R"({ "type" : "user" , "message" : { "content" : "spaced" } })", "spaced"},
      {"assistant line", assistant({text("reply")}), "earlier"},
      {"repeated type key, last wins", R"({"type":"user","type":"system","message":{"content":"dup"}})", "earlier"},
  };
  for (const auto& c : cases) {
    auto d = digest_of({earlier, c.line});
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(d->prompt, c.prompt) << c.what;
  }
}

// Ten Bash calls carry nine distinct first lines because b10 repeats cmd 1, and the list keeps
// eight; thirteen distinct file names keep twelve; 10 + 13 gives 23 calls; seven error results
// keep six, duplicates included, and the b2 result is left out because it is not an error.
TEST(Digest, ListsStopAtTheirLimitsButCallsAreCounted) {
  std::vector<std::string> lines = {user("go")};
  Value calls = Value::array();
  for (int i = 1; i <= 9; ++i)
    calls.push_back(
        bash(testing::concat({"b", std::to_string(i)}), testing::concat({"cmd ", std::to_string(i), "\nsecond"})));
  calls.push_back(bash("b10", "cmd 1"));
  lines.push_back(assistant(calls));
  Value edits = Value::array();
  for (int i = 1; i <= 13; ++i)
    edits.push_back(tool_use(testing::concat({"e", std::to_string(i)}), i % 2 ? "Edit" : "Write",
                             {{"file_path",
                               testing::concat({"/p/d", std::to_string(i), "/f", std::to_string(i), ".c"})}}));
  lines.push_back(assistant(edits));
  // Seven failures, two of them identical, spread over two lines.
  lines.push_back(user(Value::array({result("b1", "x", true), result("b1", "x", true), result("b2", "y", false),
                                     result("b3", "z", true)})));
  lines.push_back(user(Value::array({result("e1", "w", true), result("b9", "v", true), result("e2", "u", true),
                                     result("e3", "seventh", true)})));

  auto d = digest_of(lines);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->commands, (std::vector<std::string>{"cmd 1", "cmd 2", "cmd 3", "cmd 4", "cmd 5", "cmd 6", "cmd 7",
                                                   "cmd 8"}));
  ASSERT_EQ(d->files_changed.size(), 12u);
  EXPECT_EQ(d->files_changed.front(), "f1.c");
  EXPECT_EQ(d->files_changed.back(), "f12.c");
  EXPECT_EQ(d->tool_calls, 23u);
  // The ninth command is unlisted but still labels its failure.
  EXPECT_EQ(d->failures, (std::vector<std::string>{"cmd 1: x", "cmd 1: x", "cmd 3: z", "Edit f1.c: w", "cmd 9: v",
                                                   "Write f2.c: u"}));
}

// Every tool_use element counts toward the 11 calls, even one without an id or a name; a
// non-string command adds no entry, while an empty one adds an empty entry.
TEST(Digest, ToolLabelsAndInputs) {
  auto d = digest_of({
      user("go"),
      assistant({bash("a", "npm test\r\nnext"), bash("b", ""), tool_use("c", "Bash", {{"command", 5}}),
                 tool_use("d", "Edit", {{"file_path", "/"}}), tool_use("e", "Edit", Value()),
                 tool_use("f", "NotebookEdit", {{"file_path", "/ignored.ipynb"}, {"notebook_path", "n/b.ipynb"}}),
                 tool_use("g", "edit", {{"file_path", "/lower/case.c"}}), tool_use("h", "Grep", {{"pattern", "x"}}),
                 {{"type", "tool_use"}, {"id", "i"}}, {{"type", "tool_use"}, {"name", "Glob"}},
                 tool_use("d", "WebFetch", {})}),
      user(Value::array({result("a", "1", true), result("b", "2", true), result("d", "3", true), result("g", "4", true),
                         result("i", "5", true), {{"type", "tool_result"}, {"is_error", true}}})),
  });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->commands, (std::vector<std::string>{"npm test", ""}));
  // The "/" entry is the file_path given as is; the empty entry comes from an Edit with null
  // input; NotebookEdit takes notebook_path over file_path and keeps only b.ipynb; the lowercase
  // edit is not listed.
  EXPECT_EQ(d->files_changed, (std::vector<std::string>{"/", "", "b.ipynb"}));
  EXPECT_EQ(d->tool_calls, 11u);
  // A later call with the same id relabels it; an element without id or output
  // gets the fallback label and an empty output.
  EXPECT_EQ(d->failures,
            (std::vector<std::string>{"npm test: 1", ": 2", "WebFetch: 3", "edit: 4", ": 5", "a tool: "}));
}

// Whitespace runs, including newlines, tabs and the no-break space, become single spaces and the
// ends are trimmed; array content joins the string text of its elements and skips the image; a
// number gives an empty output; a string is_error, a missing flag and a non-result element add
// nothing, which leaves three failures.
TEST(Digest, FailureOutputs) {
  auto d = digest_of({
      user("go"),
      assistant({bash("t", "make")}),
      user(Value::array({
          result("t", "  line one\n\n\tline\u00A0two  ", true),
          result("t", Value::array({text(" a\n"), {{"type", "image"}}, {{"type", "other"}, {"text", "b"}}, text("c ")}),
                 true),
          result("t", 42, true),
          {{"type", "tool_result"}, {"tool_use_id", "t"}, {"content", "error as string"}, {"is_error", "true"}},
          {{"type", "tool_result"}, {"tool_use_id", "t"}, {"content", "no flag"}},
          {{"type", "image"}, {"content", "not a result"}, {"is_error", true}},
      })),
  });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->failures, (std::vector<std::string>{"make: line one line two", "make: a b c", "make: "}));
}

// The limits are 300 characters for the prompt, 80 for a command, 160 for a failure output and
// 4000 for the final reply, each counted in characters and followed by "..." when exceeded.
TEST(Digest, Truncation) {
  const std::string e = "\u00E9";  // two bytes, one character

  // Prompt: 300 characters stand, 301 are cut to 300 and the marker.
  EXPECT_EQ(digest_of({user(repeat(e, 300))})->prompt, repeat(e, 300));
  EXPECT_EQ(digest_of({user(repeat(e, 301))})->prompt, repeat(e, 300) + "...");
  // Two 150-character texts joined by a space make 301 characters, so the cut falls on the last y:
  // 150 + 1 + 149 = 300.
  EXPECT_EQ(digest_of({user(Value::array({text(repeat("x", 150)), text(repeat("y", 150))}))})->prompt,
            repeat("x", 150) + " " + repeat("y", 149) + "...");

  const std::string cmd80 = repeat("\U0001F600", 40) + repeat("c", 40);
  auto d = digest_of({user("go"), assistant({bash("a", cmd80), bash("b", cmd80 + "!"), text(repeat(e, 4001))}),
                      user(Value::array({result("b", repeat(e, 160), true), result("a", repeat(e, 161), true)}))});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->commands, (std::vector<std::string>{cmd80, cmd80 + "..."}));
  // Failures follow the order of the results, b before a, and b's label uses its already truncated
  // command.
  EXPECT_EQ(d->failures, (std::vector<std::string>{cmd80 + "...: " + repeat(e, 160), cmd80 + ": " + repeat(e, 160) + "..."}));
  EXPECT_EQ(d->final_reply, repeat(e, 4000) + "...");
}

TEST(Digest, TruncateCountsCharacters) {
  struct Case {
    std::string_view in;
    std::size_t max;
    std::string_view out;
  } cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc..."},
      {"\U0001F600\U0001F600", 1, "\U0001F600..."},
      {"a\u0301b", 1, "a..."},  // a combining mark is a character of its own
  };
  // A combining mark counts as a character of its own, and a zero limit on empty input gives an
  // empty string with no marker.
  for (auto [in, max, out] : cases) EXPECT_EQ(truncate(in, max), out) << in;
}

TEST(Digest, FinalReply) {
  auto d = digest_of({
      user("go"),
      assistant({text("first")}),
      assistant({text("  one \n"), {{"type", "thinking"}, {"thinking", "hmm"}}, text(" \t "), text("two")}),
      assistant({bash("a", "ls")}),
      R"({"type":"assistant","message":{"content":"a string is not walked"}})",
      assistant({text("   ")}),
  });
  ASSERT_TRUE(d);
  // The last assistant line with non-blank text wins: its text elements are trimmed, blank ones
  // dropped and the rest joined with newlines, and thinking is ignored; a string content and a
  // whitespace-only line never take over.
  EXPECT_EQ(d->final_reply, "one\ntwo");
  EXPECT_EQ(d->tool_calls, 1u);
  EXPECT_EQ(digest_of({user("go"), assistant({bash("a", "ls")})})->final_reply, "");
}

// Reading stops at a line holding invalid UTF-8, so later commands, replies and prompts do not
// count; "ls" is the only command because rm comes after that line.
TEST(Digest, ReadsUpToTheFirstInvalidUtf8Line) {
  auto d = digest_of({
      user("first prompt"),
      assistant({text("before"), bash("a", "ls")}),
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"bad )" "\xC3\x28" R"("}]}})",
      assistant({text("after"), bash("b", "rm -rf build")}),
      user("later prompt"),
  });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->prompt, "first prompt");
  EXPECT_EQ(d->commands, std::vector<std::string>{"ls"});
  EXPECT_EQ(d->final_reply, "before");
  // Nothing before the bad line qualifies: no prompt.
  EXPECT_EQ(digest_of({assistant({text("x")}), "\xFF", user("late")}), std::nullopt);
}

// Lines of 300000 bytes go through the same limits as short ones: 300, 4000 and 160 characters.
TEST(Digest, LongLinesAroundThePrompt) {
  // Lines far longer than any read buffer, before and inside the turn.
  const std::string big(300'000, 'z');
  auto d = digest_of({
      user("old"),
      user(Value::array({result("x", big, false)})),
      user(big + " and the rest"),
      assistant({text(big), bash("a", "make")}),
      user(Value::array({result("a", big, true)})),
  });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->prompt, repeat("z", 300) + "...");
  EXPECT_EQ(d->final_reply, repeat("z", 4000) + "...");
  EXPECT_EQ(d->failures, std::vector<std::string>{"make: " + repeat("z", 160) + "..."});
}

TEST(Digest, ManyToolResultsAfterThePrompt) {
  // More lines that look like prompts than the first pass keeps: the prompt is
  // found by the fallback pass, and it must be the last one, not the first.
  std::vector<std::string> lines = {user("older prompt"), user("the real prompt")};
  lines.push_back(assistant({bash("t1", "npm test"), tool_use("r1", "Read", {{"file_path", "/a"}})}));
  // Even values of i answer r1, the Read call, so every error, with i a multiple of 5000, gets the
  // Read label; that gives eight errors from 0 to 35000, of which six are kept.
  for (int i = 0; i < 40'000; ++i) {
    bool error = i % 5000 == 0;
    lines.push_back(user(Value::array({result(i % 2 ? "t1" : "r1", "out " + std::to_string(i), error)})));
  }
  lines.push_back(assistant({text("all done")}));
  auto d = digest_of(lines);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->prompt, "the real prompt");
  EXPECT_EQ(d->tool_calls, 2u);
  EXPECT_EQ(d->failures,
            (std::vector<std::string>{"Read: out 0", "Read: out 5000", "Read: out 10000", "Read: out 15000",
                                      "Read: out 20000", "Read: out 25000"}));
  EXPECT_EQ(d->final_reply, "all done");

  // The same mass of lines before the prompt leaves the prompt among the kept ones.
  std::vector<std::string> before(lines.begin() + 3, lines.end() - 1);
  before.push_back(user("late prompt"));
  before.push_back(assistant({bash("z", "ls")}));
  auto late = digest_of(before);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->prompt, "late prompt");
  EXPECT_EQ(late->commands, std::vector<std::string>{"ls"});
  EXPECT_TRUE(late->failures.empty());
}

}  // namespace
}  // namespace vesh::digest

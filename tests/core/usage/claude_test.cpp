// The Claude Code reader and the titles it makes of prompts.
#include "core/usage/usage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesh::usage {
namespace {

using testing::TempDir;
using namespace testing::usage_fixture;

// The start time the cases offset their lines from, in milliseconds.
const std::int64_t T0 = utc_ms(2025, 3, 14, 9);

class UsageClaude : public ::testing::Test {
 protected:
  // Writes the lines as one JSON Lines transcript under a Claude projects folder in a fresh
  // temporary home, then parses it. Different names keep several files in one test apart. When no
  // line gives an id, the file name becomes the id.
  std::optional<FileSummary> read(const std::vector<Value>& lines, std::string name = "s1.jsonl") {
    return parse_claude(home_.write(".claude/projects/-work-shop/" + name, jsonl(lines)));
  }
  TempDir home_;
};

// A million input tokens of the haiku model cost exactly 1.0 here, while the opus response is
// priced through the fixture's own formula. started_ms comes from the prompt line at T0, not from
// the first response.
TEST_F(UsageClaude, SumsTokensAndPricesPerResponse) {
  auto s = read({
      claude_prompt(T0, "Fix the cart"),
      claude_response(T0 + 1000, "msg_1", "req_1", {100, 200, 300, 400}, "claude-opus-4-1"),
      claude_response(T0 + 2000, "msg_2", "req_2", {1'000'000, 0, 0, 0}, "claude-3-5-haiku"),
  });
  ASSERT_TRUE(s);
  // Fields add separately: input is 100 + 1,000,000 = 1,000,100, and the other fields come from
  // the first response alone.
  EXPECT_EQ(s->tokens, (Tokens{1'000'100, 200, 300, 400}));
  ASSERT_EQ(s->msgs.size(), 2u);
  EXPECT_EQ(s->messages, 2u);
  EXPECT_EQ(s->msgs[0].ts_ms, T0 + 1000);
  EXPECT_DOUBLE_EQ(s->msgs[0].cost, claude_cost("opus", 100, 200, 300, 400));
  EXPECT_DOUBLE_EQ(s->msgs[1].cost, 1.0);
  EXPECT_DOUBLE_EQ(s->cost_usd, s->msgs[0].cost + 1.0);
  EXPECT_EQ(s->model, "claude-3-5-haiku");  // the last counted response's
  EXPECT_EQ(s->agent, Agent::ClaudeCode);
  EXPECT_EQ(s->started_ms, T0);
  EXPECT_EQ(s->last_ms, T0 + 2000);
  EXPECT_EQ(s->transcript_path, (home_ / ".claude/projects/-work-shop/s1.jsonl").string());
  EXPECT_FALSE(s->codex_limits);
}

// Repeats are keyed on the message id, falling back to the request id only when the message id is
// empty, so different message ids with one request id both count. Responses with neither id always
// count. A <synthetic> response adds nothing yet claims its message id, so the real m is dropped
// and only n adds 10.
TEST_F(UsageClaude, RepeatedResponsesCountOnceWithinAFile) {
  const Usage u{10, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<Value> lines;
    std::uint64_t input;
  } cases[] = {
      {"same message id", {claude_response(T0, "m", "r1", u), claude_response(T0, "m", "r2", u)}, 10},
      {"same request id, no message id", {claude_response(T0, "", "r", u), claude_response(T0, "", "r", u)}, 10},
      {"neither", {claude_response(T0, "", "", u), claude_response(T0, "", "", u)}, 20},
      {"different ids", {claude_response(T0, "a", "r", u), claude_response(T0, "b", "r", u)}, 20},
      {"synthetic model takes its key",
       {claude_response(T0, "m", "", u, "<synthetic>"), claude_response(T0, "m", "", u),
        claude_response(T0, "n", "", u)},
       10},
  };
  for (const auto& c : cases) {
    auto s = read(c.lines);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->tokens.input, c.input) << c.what;
  }
}

// A response whose timestamp does not parse still adds to the totals (7 + 1 = 8). It gets no
// per-response entry and does not move started_ms. A file holding only a response with no
// timestamp at all yields nothing.
TEST_F(UsageClaude, ResponsesWithoutTimeCountInTotalsOnly) {
  Value untimed = claude_response(T0, "u", "", {7, 0, 0, 0});
  untimed["timestamp"] = "yesterday";
  auto s = read({untimed, claude_response(T0 + 5, "t", "", {1, 0, 0, 0})});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tokens.input, 8u);
  ASSERT_EQ(s->msgs.size(), 1u);
  EXPECT_EQ(s->msgs[0].tokens.input, 1u);
  EXPECT_EQ(s->started_ms, T0 + 5);

  untimed.erase("timestamp");
  EXPECT_FALSE(read({untimed}, "only-untimed.jsonl"));
}

// A line counts when message.usage exists, even as null, which reads as zeros. A missing usage, a
// non-string model or a message that is no object is skipped. Negative, fractional, string or
// overflowing counts read as zero, while the 64-bit maximum is kept. So only b, c and e count,
// giving output 3 from e and max in the last field from c.
TEST_F(UsageClaude, SkipsWhatLacksAResponseAndReadsWrongTypesAsAbsent) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  Value no_usage = claude_response(T0, "a", "", {5, 5, 5, 5});
  no_usage["message"].erase("usage");
  Value null_usage = claude_response(T0, "b", "", {});
  null_usage["message"]["usage"] = nullptr;  // present: counts, with zeros
  Value odd_counts = claude_response(T0, "c", "", {});
  odd_counts["message"]["usage"] = {{"input_tokens", -5},
                                    {"output_tokens", 2.5},
                                    {"cache_read_input_tokens", "9"},
                                    {"cache_creation_input_tokens", max}};
  Value no_model = claude_response(T0, "d", "", {5, 0, 0, 0});
  no_model["message"]["model"] = 4;
  Value message_text = {{"type", "assistant"}, {"timestamp", iso(T0)}, {"message", "hi"}};
  std::string lines = jsonl({no_usage, null_usage, odd_counts, no_model, message_text});
  // Written by hand because the input count is 2^64, one past the 64-bit unsigned maximum. It must
  // read as zero without losing this line's output of 3.
  lines += "{\"type\":\"assistant\",\"timestamp\":\"" + iso(T0) +
           "\",\"message\":{\"id\":\"e\",\"model\":\"m\",\"usage\":{\"input_tokens\":18446744073709551616,"
           "\"output_tokens\":3}}}\n";
  auto s = parse_claude(home_.write("odd.jsonl", lines));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->messages, 3u);
  EXPECT_EQ(s->tokens, (Tokens{0, 3, 0, max}));
}

// Sums clamp instead of wrapping: max - 1 plus max stays max.
TEST_F(UsageClaude, TokenSumsSaturate) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  auto s = read({claude_response(T0, "a", "", {max - 1, 0, 0, 0}), claude_response(T0, "b", "", {max, 0, 0, 0})});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tokens.input, max);
}

// The id keeps the first one given, so abc-123 beats other. The cwd takes the last non-empty
// value, and the empty one in the second line replaces nothing. HEAD does not replace
// feature/cart, and the project is the cwd's last folder.
TEST_F(UsageClaude, SessionFieldsFromTheLines) {
  Value first = claude_prompt(T0 - 60'000, "Hello");
  first["cwd"] = "/home/me/shop";
  first["gitBranch"] = "feature/cart";
  Value second = claude_response(T0, "m", "", {1, 0, 0, 0});
  second["sessionId"] = "abc-123";
  second["cwd"] = "";
  second["gitBranch"] = "HEAD";
  Value third = claude_response(T0 + 1, "n", "", {1, 0, 0, 0});
  third["sessionId"] = "other";
  third["cwd"] = "/home/me/shop/web";
  auto s = read({first, second, third});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, "abc-123");
  EXPECT_EQ(s->cwd, "/home/me/shop/web");
  EXPECT_EQ(s->project, "web");
  EXPECT_EQ(s->branch, "feature/cart");
  EXPECT_EQ(s->started_ms, T0 - 60'000);  // any line's time, not only responses'

  // With no session lines, only the final .jsonl is removed to make the id. The project becomes
  // unknown and the title falls back to Session in the project.
  auto bare = read({claude_response(T0, "m", "", {1, 0, 0, 0})}, "4f0c.v2.jsonl");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, "4f0c.v2");
  EXPECT_EQ(bare->branch, std::nullopt);
  EXPECT_EQ(bare->project, "unknown");
  EXPECT_EQ(bare->title, "Session in unknown");
}

TEST_F(UsageClaude, TitleFromTheFirstPromptThatMakesOne) {
  // Adds a counted response so each case yields a summary, and returns a marker when none comes
  // back.
  auto title_of = [&](std::vector<Value> lines) {
    lines.push_back(claude_response(T0 + 10, "m", "", {1, 0, 0, 0}));
    auto s = read(lines);
    return s ? s->title : "(no summary)";
  };
  // Meta prompts, caveat notes, tool results and tag-only text are passed over until a prompt
  // yields a title, and only the first one is used. Where no prompt gave a title, a last-prompt
  // line supplies it. A later last-prompt with a non-string value clears it back to the fallback.
  // An empty command name gives an empty title that still ends the search.
  Value meta = claude_prompt(T0, "Meta text");
  meta["isMeta"] = true;
  Value cwd_line = claude_prompt(T0, "<ide_opened_file>x</ide_opened_file>");
  cwd_line["cwd"] = "/home/me/shop";
  Value last_prompt = {{"type", "last-prompt"}, {"lastPrompt", "Ship it"}};
  Value empty_last_prompt = {{"type", "last-prompt"}, {"lastPrompt", 3}};

  EXPECT_EQ(title_of({meta, claude_prompt(T0, "Real question")}), "Real question");
  EXPECT_EQ(title_of({claude_prompt(T0, "Caveat: the messages below"), claude_prompt(T0, "Next one")}), "Next one");
  EXPECT_EQ(title_of({claude_prompt(T0, Value::array({{{"type", "tool_result"}, {"text", "no"}},
                                                      {{"type", "text"}, {"text", "<system>"}},
                                                      {{"type", "text"}, {"text", "From array"}}}))}),
            "From array");
  EXPECT_EQ(title_of({claude_prompt(T0, "First"), claude_prompt(T0, "Second")}), "First");
  EXPECT_EQ(title_of({cwd_line}), "Session in shop");
  EXPECT_EQ(title_of({cwd_line, last_prompt}), "Ship it");
  EXPECT_EQ(title_of({last_prompt, empty_last_prompt}), "Session in unknown");  // a later one replaces it
  EXPECT_EQ(title_of({claude_prompt(T0, "<command-name></command-name>"), claude_prompt(T0, "later")}), "");
}

// An empty, missing or binary file gives no summary, as does one with no response.
TEST_F(UsageClaude, EmptyUnreadableAndResponselessFilesGiveNothing) {
  EXPECT_FALSE(parse_claude(home_.write("empty.jsonl", "")));
  EXPECT_FALSE(parse_claude(home_ / "missing.jsonl"));
  EXPECT_FALSE(read({claude_prompt(T0, "Only a prompt")}));
  EXPECT_FALSE(parse_claude(home_.write("garbage.jsonl", std::string("\x00\x01{{{\n", 6))));
}

// The title is the first line that is neither blank nor a code fence, trimmed. Command tags give
// the name and then the arguments, wherever the args tag stands, and empty tags give an empty
// title. Known preambles and command output give none. Past 90 characters, 89 are kept plus an
// ellipsis, so exactly 90 stays whole.
TEST(UsageTitle, FromPrompts) {
  const std::string s90(90, 'a');
  struct Case {
    std::string prompt;
    std::optional<std::string> title;
  } cases[] = {
      {"  Fix the bug  \nmore", "Fix the bug"},
      {"<command-name>/compact</command-name>", "/compact"},
      {"<command-message>x</command-message><command-name> /compact </command-name>"
       "<command-args> keep the tests </command-args>",
       "/compact keep the tests"},
      {"<command-args>a</command-args><command-name>/x</command-name>", "/x a"},  // wherever the args stand
      {"<command-name></command-name><command-args></command-args>", ""},
      {"<local-command-stdout>ok</local-command-stdout>", std::nullopt},
      {"Caveat: The messages below", std::nullopt},
      {"# AGENTS.md instructions", std::nullopt},
      {"The following is the Codex agent history", std::nullopt},
      {"   ", std::nullopt},
      {"\n```ts\nThird line\n", "Third line"},
      {"```\n```\n", std::nullopt},
      {"\r\n  \r\nSecond\r\n", "Second"},
      {s90, s90},
      {s90 + "b", std::string(89, 'a') + "\u2026"},
        };
  for (const auto& c : cases) EXPECT_EQ(title_from(c.prompt), c.title) << c.prompt;
  // Characters, not bytes.
  std::string accents;
  // 91 two-byte characters exceed the cap, so 89 remain plus the ellipsis.
  for (int i = 0; i < 91; ++i) accents += "\u00e9";
  auto t = title_from(accents);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, [] {
    std::string s;
    for (int i = 0; i < 89; ++i) s += "\u00e9";
    return s + "\u2026";
  }());
}

// between takes the text from the first open tag to the next close tag after it, and gives nothing
// when none follows. folder takes the last segment, ignoring a trailing slash. It gives unknown
// for empty, root or .. endings, and replaces invalid UTF-8 with U+FFFD.
TEST(UsageTitle, BetweenAndFolder) {
  EXPECT_EQ(between("a<x>b</x>c</x>", "<x>", "</x>"), "b");
  EXPECT_EQ(between("</x>a<x>b", "<x>", "</x>"), std::nullopt);
  EXPECT_EQ(between("no tags", "<x>", "</x>"), std::nullopt);
  EXPECT_EQ(folder("/home/me/shop"), "shop");
  EXPECT_EQ(folder("/home/me/shop/"), "shop");
  EXPECT_EQ(folder(""), "unknown");
  EXPECT_EQ(folder("/"), "unknown");
  EXPECT_EQ(folder("/home/me/.."), "unknown");
  EXPECT_EQ(folder("/home/\xff"), "\uFFFD");
}

}  // namespace
}  // namespace vesh::usage

// The Codex reader: responses from running totals, titles and rate limits.
#include "core/usage/usage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesh::usage {
namespace {

using testing::TempDir;
using namespace testing::usage_fixture;

const std::int64_t T0 = utc_ms(2025, 3, 14, 9);

// Leaves out any field passed as null, so cases can test missing fields.
Value window(Value used_percent, Value resets_at) {
  Value w = Value::object();
  if (!used_percent.is_null()) w["used_percent"] = used_percent;
  if (!resets_at.is_null()) w["resets_at"] = resets_at;
  return w;
}

class UsageCodex : public ::testing::Test {
 protected:
  // Writes the lines under a dated Codex sessions folder in a temporary home. Cases pass short
  // names to keep files apart and to check the name used as id.
  std::optional<FileSummary> read(const std::vector<Value>& lines, std::string name = "rollout-2025-03-14T09-00-00-x.jsonl") {
    return parse_codex(home_.write(".codex/sessions/2025/03/14/" + name, jsonl(lines)));
  }
  TempDir home_;
};

// A token_count event counts only when its running total differs from the last one, starting from
// zero. So a total of 0 and a repeated 1500 add nothing. An event without last usage still moves
// the total, which makes the next 4000 a repeat. Cached tokens come out of input: 1000 with 800
// cached leaves 200, and 1200 cached out of 1000 clamps to 0.
TEST_F(UsageCodex, CountsAResponseOnlyWhenTheRunningTotalMoves) {
  auto s = read({
      codex_tokens(T0, 0, codex_last(50, 0, 50)),            // a total of 0 repeats the start
      codex_tokens(T0 + 1, 1500, codex_last(1000, 800, 500)),  // counted
      codex_tokens(T0 + 2, 1500, codex_last(1000, 800, 500)),  // same total: repeat
      codex_tokens(T0 + 3, 4000, nullptr),                     // no last usage: moves the total only
      codex_tokens(T0 + 4, 4000, codex_last(9, 0, 9)),         // so this repeats
      codex_tokens(T0 + 5, 6000, codex_last(1000, 1200, 10, 7)),
  });
  ASSERT_TRUE(s);
  ASSERT_EQ(s->msgs.size(), 2u);
  EXPECT_EQ(s->msgs[0].tokens, (Tokens{200, 500, 800, 0}));
  EXPECT_EQ(s->msgs[0].ts_ms, T0 + 1);
  EXPECT_EQ(s->msgs[1].tokens, (Tokens{0, 10, 1200, 7}));  // more cached than input: no uncached input
  EXPECT_EQ(s->tokens, (Tokens{200, 510, 2000, 7}));
  EXPECT_EQ(s->messages, 2u);
  EXPECT_EQ(s->agent, Agent::Codex);
}

// Each response is priced at the model from the latest turn context before it, with a default
// model before any context. An empty model leaves the previous one in force, so the third
// response's million cached tokens are still priced at gpt-5-mini.
TEST_F(UsageCodex, PricesAtTheModelInForceAndDefaultBeforeAny) {
  auto s = read({
      codex_tokens(T0, 100, codex_last(1'000'000, 0, 0)),
      codex_turn_context(T0 + 1, "gpt-5-mini"),
      codex_tokens(T0 + 2, 200, codex_last(1'000'000, 0, 0)),
      codex_turn_context(T0 + 3, ""),  // empty: the model stays
      codex_tokens(T0 + 4, 300, codex_last(0, 1'000'000, 0)),
  });
  ASSERT_TRUE(s);
  ASSERT_EQ(s->msgs.size(), 3u);
  EXPECT_DOUBLE_EQ(s->msgs[0].cost, 1.25);
  EXPECT_DOUBLE_EQ(s->msgs[1].cost, 0.25);
  EXPECT_DOUBLE_EQ(s->msgs[2].cost, 0.025);
  EXPECT_DOUBLE_EQ(s->cost_usd, 1.25 + 0.25 + 0.025);
  EXPECT_EQ(s->model, "gpt-5-mini");
}

// A reset below 10^10 is taken as seconds and multiplied by 1000; at or above, it is taken as
// milliseconds. -5 becomes -5000, and the minimum saturates. Fractions, unsigned overflow, a
// string percent or a non-object window read as absent. Only primary and plan are given, so weekly
// stays default and nothing counts as a response.
TEST_F(UsageCodex, ReadsRateLimitWindows) {
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Value window;
    double percent;
    std::optional<std::int64_t> resets;
  } cases[] = {
      {window(12.5, 9'999'999'999), 12.5, 9'999'999'999'000},  // below 10^10: seconds
      {window(104.5, 10'000'000'000), 104.5, 10'000'000'000},  // from 10^10: milliseconds; never capped
      {window(7, -5), 7.0, -5000},
      {window(nullptr, i64min), 0, i64min},  // saturates instead of wrapping
      {window(nullptr, 1.7e9), 0, std::nullopt},   // a fraction is no time
      {window("50", std::numeric_limits<std::uint64_t>::max()), 0, std::nullopt},
      {Value::object(), 0, std::nullopt},
      {"not a window", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = read({codex_tokens(T0, 0, nullptr, {{"primary", c.window}, {"plan_type", "plus"}})});
    ASSERT_TRUE(s) << c.window;
    ASSERT_TRUE(s->codex_limits) << c.window;
    const LimitWindow& w = s->codex_limits->five_hour;
    EXPECT_DOUBLE_EQ(w.used_percent, c.percent) << c.window;
    EXPECT_EQ(w.resets_at_ms, c.resets) << c.window;
    EXPECT_EQ(w.used_tokens, 0u);
    EXPECT_EQ(w.limit_tokens, 0u);
    EXPECT_FALSE(w.estimated);
    EXPECT_EQ(s->codex_limits->weekly, LimitWindow{}) << "missing window";
    EXPECT_EQ(s->codex_limits->plan, "plus");
    EXPECT_EQ(s->messages, 0u);
  }
}

// The last timed line wins even though its time is earlier, and observed_ms is that line's time. A
// non-string plan reads as absent, while an empty string is kept. A line with an unparsable time
// is ignored, and a file holding only such a line yields nothing.
TEST_F(UsageCodex, TheFileLastReportWinsAndUntimedReportsAreIgnored) {
  Value limits_a = {{"primary", window(10, nullptr)}, {"secondary", window(20, nullptr)}, {"plan_type", ""}};
  Value limits_b = {{"primary", window(30, nullptr)}, {"plan_type", 5}};
  Value untimed = codex_tokens(T0, 0, nullptr, {{"primary", window(99, nullptr)}});
  untimed["timestamp"] = "soon";
  auto s = read({codex_tokens(T0 + 10, 0, nullptr, limits_a), codex_tokens(T0, 0, nullptr, limits_b), untimed});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->codex_limits);
  EXPECT_DOUBLE_EQ(s->codex_limits->five_hour.used_percent, 30);  // later line, earlier time
  EXPECT_EQ(s->codex_limits->plan, std::nullopt);
  EXPECT_EQ(s->codex_limits->observed_ms, T0);

  auto empty_plan = read({codex_tokens(T0, 0, nullptr, limits_a)}, "b.jsonl");
  ASSERT_TRUE(empty_plan);
  EXPECT_EQ(empty_plan->codex_limits->plan, "");
  EXPECT_DOUBLE_EQ(empty_plan->codex_limits->weekly.used_percent, 20);

  EXPECT_FALSE(read({untimed}, "c.jsonl"));
}

// The id falls back to session_id when id is empty. cwd and project follow the last turn context.
// The title skips environment and AGENTS.md preambles and takes the first line of the first user
// message. The auto-review model titles the session Automatic review whatever the prompt says.
TEST_F(UsageCodex, SessionIdFolderAndTitle) {
  auto s = read({
      codex_line(T0, "session_meta", {{"id", ""}, {"session_id", "sess-1"}, {"cwd", "/home/me/api"}}),
      codex_line(T0, "response_item",
                 {{"type", "message"},
                  {"role", "user"},
                  {"content", Value::array({{{"type", "input_text"}, {"text", "<environment_context>"}},
                                            {{"text", "# AGENTS.md rules"}}})}}),
      codex_line(T0, "event_msg", {{"type", "user_message"}, {"message", "Add paging\nto the list"}}),
      codex_line(T0, "response_item",
                 {{"type", "message"}, {"role", "user"}, {"content", Value::array({{{"text", "Later"}}})}}),
      codex_turn_context(T0, "gpt-5-codex", "/home/me/api/server"),
      codex_tokens(T0 + 1, 10, codex_last(10, 0, 0)),
  });
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, "sess-1");
  EXPECT_EQ(s->cwd, "/home/me/api/server");
  EXPECT_EQ(s->project, "server");
  EXPECT_EQ(s->title, "Add paging");
  EXPECT_EQ(s->branch, std::nullopt);

  auto review = read({codex_line(T0, "event_msg", {{"type", "user_message"}, {"message", "Review this"}}),
                      codex_turn_context(T0, "codex-auto-review"), codex_tokens(T0, 5, codex_last(5, 0, 0))},
                     "r.jsonl");
  ASSERT_TRUE(review);
  EXPECT_EQ(review->title, "Automatic review");
  EXPECT_EQ(review->id, "r");

  // A later session line without a usable payload takes the id back to the file's name.
  auto reset = read({codex_line(T0, "session_meta", {{"id", "S1"}}), codex_line(T0, "session_meta", "oops"),
                     codex_tokens(T0, 5, codex_last(5, 0, 0))},
                    "rollout-x.jsonl");
  ASSERT_TRUE(reset);
  EXPECT_NE(reset->id, "S1");

  auto untitled = read({codex_tokens(T0, 5, codex_last(5, 0, 0))}, "u.jsonl");
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->title, "Session in unknown");
}

// A rate-limit report alone yields a summary, as shown above. Session metadata only, a non-object
// info or payload, an empty file or a missing file give nothing.
TEST_F(UsageCodex, BadLinesAndEmptyFilesGiveNothing) {
  EXPECT_FALSE(read({}, "empty.jsonl"));
  EXPECT_FALSE(read({codex_line(T0, "session_meta", {{"id", "x"}})}, "meta-only.jsonl"));
  Value odd_info = codex_line(T0, "event_msg", {{"type", "token_count"}, {"info", "nope"}});
  Value payload_text = {{"timestamp", iso(T0)}, {"type", "event_msg"}, {"payload", "token_count"}};
  EXPECT_FALSE(read({odd_info, payload_text}, "odd.jsonl"));
  EXPECT_FALSE(parse_codex(home_ / "missing.jsonl"));
}

}  // namespace
}  // namespace vesh::usage

// Times, day numbers, line reading and prices of the usage module.
#include "core/usage/usage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesh::usage {
namespace {

using testing::TempDir;
using namespace testing::usage_fixture;

// Each row is parsed on its own. Fractional digits become milliseconds, padded or cut to three. An
// offset is taken back out to reach UTC: "+01:00" is an hour ahead of UTC, so it gives base minus
// an hour, and "-05:30" gives base plus 5h30m. A wrong separator, a short field or a non-digit
// gives nullopt.
TEST(UsageTime, ParsesTheAgentsIsoTimes) {
  // base is the UTC instant with no fraction; each expected value adds its fraction and offset
  // correction to it.
  const std::int64_t base = utc_ms(2025, 3, 14, 9, 26, 53);
  struct Case {
    std::string_view text;
    // nullopt marks text the parser must reject.
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"2025-03-14T09:26:53.589Z", base + 589},
      {"2025-03-14T09:26:53.5Z", base + 500},  // digits padded on the right
      {"2025-03-14T09:26:53.12Z", base + 120},
      {"2025-03-14T09:26:53.123456789Z", base + 123},  // only three kept
      {"2025-03-14T09:26:53.Z", base},
      {"2025-03-14T09:26:53", base},
      {"2025-03-14T09:26:53+01:00", base - kHour},
      {"2025-03-14T09:26:53.250-05:30", base + 250 + 5 * kHour + 30 * 60'000},
      {"2025-03-14T09:26:53.589+0100", base + 589},  // no colon: no offset
      {"2025-03-14T09:26:53+01x30", base - kHour - 30 * 60'000},  // the byte between is not looked at
      {"2025-03-14 09:26:53Z", std::nullopt},
      {"2025-03-14T09:26:5", std::nullopt},
      {"2025/03/14T09:26:53Z", std::nullopt},
      {"2025-03-14T09:2a:53Z", std::nullopt},
      {"2025-03-14T09:26:53+0a:00", std::nullopt},
      {"", std::nullopt},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", utc_ms(2024, 2, 29)},
      {"2025-13-01T00:00:00Z", utc_ms(2026, 1, 1)},  // not range-checked: rolls over
  };
  // The text is streamed into the failure message so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(parse_iso_ms(c.text), c.ms) << c.text;
}

// Day 0 is 1970-01-01 and earlier days are negative; 2000-03-01 is 11017 days on.
TEST(UsageTime, DayNumbersRoundTripAcrossErasAndBefore1970) {
  EXPECT_EQ(format_day(0), "1970-01-01");
  EXPECT_EQ(format_day(-1), "1969-12-31");
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1600, 1, 1), -135140);
  EXPECT_EQ(format_day(days_from_civil(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(format_day(days_from_civil(1, 1, 1)), "0001-01-01");
  // Steps of 997 days over about plus or minus 2190 years, crossing many leap-year and century
  // cases in both directions from 1970.
  for (std::int64_t d = -800'000; d <= 800'000; d += 997) {
    CivilDate c = civil_from_days(d);
    ASSERT_EQ(days_from_civil(c.year, c.month, c.day), d);
    CivilDate next = civil_from_days(d + 1);
    // The following day either adds one to the day field or starts a new month at day 1.
    ASSERT_TRUE((next == CivilDate{c.year, c.month, c.day + 1}) || next.day == 1) << d;
  }
}

// The file holds eight lines, but only three objects come back.
TEST(UsageLines, SkipsNonJsonAndStopsAtInvalidUtf8) {
  TempDir home;
  auto p = home.write("t.jsonl",
                      "{\"n\":1}\n"
                      "not json\n"
                      "\n"
                      "{\"n\":2}\r\n"
                      "{\"n\":3} trailing\n"
                      "{\"n\":4}\n"
                      "{\"n\":\"\xff\"}\n"
                      "{\"n\":5}\n");
  // A blank line and a non-JSON line are skipped. A CRLF ending still parses. An object followed
  // by other text is dropped. The lone 0xff byte ends the file, so n=5 is never reached.
  auto got = lines(p);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["n"], 1);
  EXPECT_EQ(got[1]["n"], 2);
  EXPECT_EQ(got[2]["n"], 4);
}

// Four good lines, then a line with an incomplete two-byte UTF-8 sequence, then one more good
// line.
TEST(UsageLines, FifthLineInvalidYieldsFirstFourAndMissingFileNothing) {
  TempDir home;
  std::string content;
  for (int i = 1; i <= 4; ++i) content += "{\"n\":" + std::to_string(i) + "}\n";
  content += "{\"n\":\"\xc3\x28\"}\n{\"n\":6}\n";
  // Only the four lines before the bad one are returned; the sixth line is never reached.
  EXPECT_EQ(lines(home.write("five.jsonl", content)).size(), 4u);
  // A missing path yields an empty list rather than an error.
  EXPECT_TRUE(lines(home / "missing.jsonl").empty());
  EXPECT_TRUE(lines(home.path()).empty());  // a folder is not read
}

// The line reader leaves UTF-8 to the JSON parser: whatever the line holds,
// well-formed UTF-8 reads on and anything else ends the file there.
TEST(UsageLines, Utf8IsCheckedInEveryLineJsonOrNot) {
  TempDir home;
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"caf\xc3\xa9", true},         {"\xf0\x9f\x98\x80", true},  {"\xef\xbf\xbf", true},  // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},     {"\xff", false},             {"\x80", false},
      {"\xc0\xaf", false},            {"\xe0\x80\xaf", false},        {"\xed\xa0\x80", false},  // surrogate
      {"\xf4\x90\x80\x80", false},     {"\xe2\x82", false},           {"\xc3", false},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    // Each byte sequence goes into a JSON string value, into plain text and into a JSON key. This
    // checks that UTF-8 validity, not JSON validity, decides whether reading stops.
    for (const std::string& line : {"{\"s\":\"" + bytes + "\"}", "not json " + bytes, "{\"" + bytes + "\":1}"}) {
      auto got = lines(home.write("t.jsonl", "{\"n\":1}\n" + line + "\n{\"n\":2}\n"));
      const bool json = line.front() == '{';
      // Valid bytes keep all three lines when the middle line is JSON, or two when it is plain
      // text and skipped. Invalid bytes stop reading after the first line.
      EXPECT_EQ(got.size(), c.valid ? (json ? 3u : 2u) : 1u) << ::testing::PrintToString(line);
    }
  }
}

TEST(UsageLines, LongLinesAndIntegersBeyond64BitsStillParse) {
  TempDir home;
  std::string big(100'000, 'x');
  // The three lines are a 100,000-byte string, an integer too large for 64 bits and a last line
  // with no line feed.
  auto p = home.write("t.jsonl", "{\"s\":\"" + big + "\"}\n{\"huge\":123456789012345678901234567890,\"k\":1}\n{\"last\":true}");
  auto got = lines(p);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["s"].get<std::string>().size(), big.size());
  // The oversized integer is kept as a floating-point number rather than failing the line.
  EXPECT_TRUE(got[1]["huge"].is_number_float());
  EXPECT_EQ(got[1]["k"], 1);
  EXPECT_EQ(got[2]["last"], true);  // without a final line feed
}

// Each row prices a million tokens in each of the first two counts. The model name is matched
// without regard to case, and an empty name gets the 18.0 rate.
TEST(UsagePrices, ClaudeFamilies) {
  struct Case {
    std::string_view model;
    double cost;
  } cases[] = {
      {"claude-opus-4-1", 30.0}, {"CLAUDE-OPUS-4", 30.0},   {"claude-3-5-haiku", 6.0},
      {"claude-sonnet-4-5", 18.0}, {"", 18.0}, {"opus-haiku", 30.0},  // first row that matches wins
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(claude_cost(c.model, 1'000'000, 1'000'000, 0, 0), c.cost) << c.model;
  // Only the last two counts are priced here, so the sum is their two per-million rates.
  EXPECT_DOUBLE_EQ(claude_cost("claude-opus-4", 0, 0, 1'000'000, 1'000'000), 0.50 + 6.25);
  EXPECT_DOUBLE_EQ(claude_cost("claude-sonnet-4", 0, 0, 1'000'000, 1'000'000), 0.30 + 3.75);
}

TEST(UsagePrices, CodexFamiliesAndCachedInput) {
  EXPECT_DOUBLE_EQ(codex_cost("gpt-5-mini", 1'000'000, 0, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(codex_cost("gpt-5-nano", 1'000'000, 0, 0, 0), 0.05);
  // A name holding both "nano" and "mini" gets the nano price, so nano is tested first.
  EXPECT_DOUBLE_EQ(codex_cost("GPT-5-NANO-MINI", 1'000'000, 0, 0, 0), 0.05);
  // The third count is priced at a tenth of the input rate for this model.
  EXPECT_DOUBLE_EQ(codex_cost("gpt-5-codex", 0, 0, 1'000'000, 0), 0.125);
  EXPECT_DOUBLE_EQ(codex_cost("gpt-5-codex", 1'000'000, 0, 0, 0), 1.25);
  EXPECT_DOUBLE_EQ(codex_cost("", 0, 1'000'000, 0, 1'000'000), 10.0 + 1.25);  // cache writes priced as input
}

// A wrapped integer product would come out small, so the check asks for a large finite cost.
TEST(UsagePrices, CountsNear64BitsDoNotWrap) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  double c = codex_cost("gpt-5", max, 0, 0, max);
  EXPECT_TRUE(std::isfinite(c));
  EXPECT_GT(c, 1e13);
}

TEST(UsageTokens, SumsSaturate) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // The total of max-1 plus 5 clamps at max instead of wrapping.
  Tokens t{max - 1, 5, 0, 0};
  EXPECT_EQ(t.total(), max);
  // Adding clamps the first field at max, while the other fields add normally.
  t += Tokens{10, 1, 2, 3};
  EXPECT_EQ(t, (Tokens{max, 6, 2, 3}));
}

}  // namespace
}  // namespace vesh::usage

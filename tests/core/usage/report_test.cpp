// The usage report and Claude Code's limit windows.
#include "core/usage/usage.h"
#include "tests/support/concat.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

namespace vesh::usage {
namespace {

using testing::TempDir;
using namespace testing::usage_fixture;

// Each message defaults to one input token, so counts in the checks equal numbers of messages. The
// braces follow Msg's field order: tokens, time, then cost.
Msg msg(std::int64_t ts, Tokens t = {1, 0, 0, 0}, double cost = 0) { return {t, ts, cost}; }

// The summary is built as a parser would build it, summing tokens and cost and counting messages.
// The first and last times come from the ends of the list, so msgs must be given in time order.
FileSummary file(std::string id, Agent agent, std::vector<Msg> msgs) {
  FileSummary f;
  f.id = std::move(id);
  f.agent = agent;
  f.msgs = std::move(msgs);
  f.messages = static_cast<std::uint32_t>(f.msgs.size());
  for (const auto& m : f.msgs) {
    f.tokens += m.tokens;
    f.cost_usd += m.cost;
  }
  // An empty message list leaves started_ms and last_ms at their defaults.
  if (!f.msgs.empty()) f.started_ms = f.msgs.front().ts_ms, f.last_ms = f.msgs.back().ts_ms;
  return f;
}

// An estimated window with nothing used.
LimitWindow unused(std::uint64_t limit) {
  // Reports with nothing used carry a limit of 1, as the empty-history checks expect.
  LimitWindow w;
  w.limit_tokens = limit;
  w.estimated = true;
  return w;
}

ScanOptions at(std::int64_t now, std::int32_t offset = 0) { return {.now_ms = now, .utc_offset_secs = offset}; }

// Looks a date up in the report's day list. An absent date returns a shared placeholder whose
// counts are zero, so a check for zero passes whether or not the date is listed.
const DayUsage& day(const UsageReport& r, std::string_view date) {
  for (const auto& d : r.days)
    if (d.day == date) return d;
  static const DayUsage none{"(missing)"};
  return none;
}

// Sums every heat-map cell as an unsigned count.
std::uint32_t heat_total(const UsageReport& r) { return std::accumulate(r.heatmap.begin(), r.heatmap.end(), 0u); }

TEST(UsageReport, EmptyHistoryIsAllZeros) {
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  // With no files the report still lists 180 days, ending with today's date.
  UsageReport r = build_report({}, at(now));
  ASSERT_EQ(r.days.size(), 180u);
  EXPECT_EQ(r.days.front().day, format_day(days_from_civil(2025, 3, 14) - 179));
  EXPECT_EQ(r.days.back().day, "2025-03-14");
  for (const auto& d : r.days) EXPECT_EQ(d, (DayUsage{d.day}));
  EXPECT_EQ(heat_total(r), 0u);
  EXPECT_TRUE(r.sessions.empty());
  EXPECT_FALSE(r.codex);
  // March has 31 days; every other month field stays zero.
  EXPECT_EQ(r.month, (MonthSummary{.days_in_month = 31}));
  const LimitWindow empty = unused(1);
  // With no responses and no limits given, both Claude windows equal unused(1).
  EXPECT_EQ(r.claude_five_hour, empty);
  EXPECT_EQ(r.claude_weekly, empty);
  EXPECT_EQ(r.generated_ms, now);
}

TEST(UsageReport, LocalDaysFollowTheOffsetAcrossAMonthBoundary) {
  const std::int64_t now = utc_ms(2025, 3, 10, 12);
  // +01:00: 23:30 UTC on 28 February is 00:30 on 1 March, in this month.
  UsageReport east = build_report(
      std::vector{file("a", Agent::ClaudeCode, {msg(utc_ms(2025, 2, 28, 23, 30), {100, 0, 0, 0}, 1.0),
                                                msg(utc_ms(2025, 3, 1, 23, 30), {10, 0, 5, 0}, 0.5)})},
      at(now, 3600));
  // At +01:00, 23:30 UTC on 28 February falls on 1 March locally.
  EXPECT_EQ(day(east, "2025-03-01").claude_tokens, 100u);
  // All four token fields add up: 10 plus 5 gives 15 on 2 March.
  EXPECT_EQ(day(east, "2025-03-02").claude_tokens, 15u);
  EXPECT_EQ(day(east, "2025-02-28").claude_tokens, 0u);
  // Both messages fall in March locally, so the month holds 100 plus 15.
  EXPECT_EQ(east.month.tokens, 115u);
  EXPECT_EQ(east.month.active_days, 2u);
  // 2 March 2025 was a Sunday: row 6, local hour 0.
  EXPECT_EQ(east.heatmap[6 * 24 + 0], 1u);
  // The other message falls on Saturday 1 March at local hour 0, which is row 5.
  EXPECT_EQ(east.heatmap[5 * 24 + 0], 1u);

  // -05:00: 02:00 UTC on 1 March is still 28 February, last month.
  UsageReport west = build_report(
      std::vector{file("b", Agent::Codex, {msg(utc_ms(2025, 3, 1, 2), {7, 0, 0, 0}, 2.0)})}, at(now, -5 * 3600));
  // At -05:00, 02:00 UTC on 1 March is 21:00 on 28 February.
  EXPECT_EQ(day(west, "2025-02-28").codex_tokens, 7u);
  EXPECT_DOUBLE_EQ(day(west, "2025-02-28").cost_usd, 2.0);
  // The only message falls in February, so March's totals stay at zero.
  EXPECT_EQ(west.month.tokens, 0u);
  EXPECT_EQ(west.month.sessions, 0u);
  EXPECT_EQ(west.heatmap[4 * 24 + 21], 1u);  // Friday 21:00
}

TEST(UsageReport, DayListEdges) {
  const std::int64_t today = days_from_civil(2025, 3, 14);
  // With no offset, today * kDay is local midnight today, and now is 10:00.
  const std::int64_t now = today * kDay + 10 * kHour;
  UsageReport r = build_report(std::vector{file("a", Agent::ClaudeCode,
                                                {msg((today - 180) * kDay + kHour),  // before the list
                                                 msg((today - 179) * kDay),          // first day, at midnight
                                                 msg(today * kDay - 1),              // yesterday's last instant
                                                 msg(today * kDay),                  // today's midnight
                                                 msg(now + kDay)})},                 // after the present
                               at(now));
  // Index 0 is today minus 179 days; the message 180 days back has no day.
  EXPECT_EQ(r.days.front().claude_tokens, 1u);
  EXPECT_EQ(r.days[178].claude_tokens, 1u);
  EXPECT_EQ(r.days[179].claude_tokens, 1u);
  std::uint64_t listed = 0;
  for (const auto& d : r.days) listed += d.claude_tokens;
  // Only three of the five messages land in a listed day; the future one is dropped from the days.
  EXPECT_EQ(listed, 3u);
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].tokens.input, 5u);  // the session keeps every response
  // The week window holds the last three messages, because the two oldest are more than a week
  // old.
  EXPECT_EQ(r.claude_weekly.used_tokens, 3u);  // the future one counts in the windows too
}

TEST(UsageReport, SessionsPerDayAndMonthCountFilesOnce) {
  const std::int64_t now = utc_ms(2025, 3, 14, 20);
  Tokens t{100, 10, 300, 100};
  UsageReport r = build_report(
      std::vector{file("a", Agent::ClaudeCode,
                       {msg(utc_ms(2025, 3, 12, 9), t), msg(utc_ms(2025, 3, 12, 10), t), msg(utc_ms(2025, 3, 13, 9), t),
                        msg(utc_ms(2025, 3, 14, 9), t)}),
                  file("b", Agent::Codex, {msg(utc_ms(2025, 3, 14, 11), t)})},
      at(now));
  // Two messages from file a on 12 March still count as one session that day.
  EXPECT_EQ(day(r, "2025-03-12").sessions, 1u);
  EXPECT_EQ(day(r, "2025-03-13").sessions, 1u);
  EXPECT_EQ(day(r, "2025-03-14").sessions, 2u);
  // Each message adds all four fields, 100+10+300+100 = 510, so two messages make 1020.
  EXPECT_EQ(day(r, "2025-03-12").claude_tokens, 1020u);
  EXPECT_EQ(day(r, "2025-03-14").codex_tokens, 510u);
  // The cache reads are the third field, 2 × 300.
  EXPECT_EQ(day(r, "2025-03-14").cache_read_tokens, 600u);
  // Prompt tokens are every field but the second: 2 × (100+300+100).
  EXPECT_EQ(day(r, "2025-03-14").prompt_tokens, 1000u);
  // Two files make two sessions, and 12, 13 and 14 March make three active days.
  EXPECT_EQ(r.month.sessions, 2u);
  EXPECT_EQ(r.month.active_days, 3u);
  EXPECT_EQ(r.month.tokens, 5 * 510u);
  // The hit rate is 300 / (100+300+100) for each message.
  EXPECT_DOUBLE_EQ(r.month.cache_hit_rate, 0.6);  // output plays no part
}

TEST(UsageReport, HeatMapRowsStartOnMonday) {
  // 17 March 2025 was a Monday.
  const std::int64_t now = utc_ms(2025, 3, 23, 23, 59, 30);
  UsageReport r = build_report(std::vector{file("a", Agent::Codex,
                                                {msg(utc_ms(2025, 3, 17, 9, 15)), msg(utc_ms(2025, 3, 23, 23, 59)),
                                                 msg(utc_ms(2025, 2, 23, 12)),   // 28 days back: no cell
                                                 msg(utc_ms(2025, 2, 24, 12))})},  // 27 days back: Monday noon
                               at(now));
  // Cell 9 is Monday 17 March at 09:00, row 0.
  EXPECT_EQ(r.heatmap[9], 1u);
  // Cell 167 is Sunday at 23:00, row 6.
  EXPECT_EQ(r.heatmap[167], 1u);
  // Cell 12 is Monday 24 February at noon; the map reaches back 27 days and no further.
  EXPECT_EQ(r.heatmap[12], 1u);
  EXPECT_EQ(heat_total(r), 3u);

  // The same instants, seen from a zone two hours behind, move back a day.
  UsageReport behind = build_report(std::vector{file("a", Agent::Codex, {msg(utc_ms(2025, 3, 17, 1))})},
                                    at(now, -2 * 3600));
  // At -2h, Monday 01:00 UTC becomes Sunday 23:00, which lands in cell 167.
  EXPECT_EQ(behind.heatmap[6 * 24 + 23], 1u);
}

TEST(UsageReport, MonthForecast) {
  struct Case {
    std::int64_t now;
    double spent, forecast;
    std::uint32_t days_in_month;
  } cases[] = {
      {utc_ms(2025, 4, 10, 12), 20.0, 60.0, 30},
      {utc_ms(2025, 3, 1, 12), 2.0, 62.0, 31},
      {utc_ms(2024, 2, 29, 12), 29.0, 29.0, 29},
      {utc_ms(2025, 12, 31, 12), 0.0, 0.0, 31},
  };
  for (const auto& c : cases) {
    std::vector<FileSummary> files;
    // The single message is placed an hour before noon, so it lands on today; its tokens are all
    // zero.
    if (c.spent > 0) files.push_back(file("a", Agent::ClaudeCode, {msg(c.now - kHour, {}, c.spent)}));
    UsageReport r = build_report(files, at(c.now));
    EXPECT_EQ(r.month.days_in_month, c.days_in_month) << c.now;
    EXPECT_DOUBLE_EQ(r.month.cost_usd, c.spent) << c.now;
    EXPECT_DOUBLE_EQ(r.month.forecast_usd, c.forecast) << c.now;
  }
}

TEST(UsageReport, SessionListOrderAndCap) {
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  std::vector<FileSummary> files;
  for (int i = 0; i < 401; ++i)
    files.push_back(file(testing::concat({"f", std::to_string(i)}), Agent::ClaudeCode, {msg(now - (i + 10) * 60'000)}));
  files.push_back(file("tie-claude", Agent::ClaudeCode, {msg(now - 60'000)}));
  files.push_back(file("tie-codex", Agent::Codex, {msg(now - 60'000)}));
  // This file has Codex limits and a last time of now but no messages. It must not take a place in
  // the session list.
  FileSummary limits_only = file("limits", Agent::Codex, {});
  limits_only.last_ms = now;
  limits_only.codex_limits = CodexLimits{};
  files.push_back(limits_only);

  UsageReport r = build_report(files, at(now));
  ASSERT_EQ(r.sessions.size(), 400u);
  // Sessions run newest first. Between two files with equal last times, the earlier file in the
  // input comes first.
  EXPECT_EQ(r.sessions[0].id, "tie-claude");
  EXPECT_EQ(r.sessions[1].id, "tie-codex");
  EXPECT_EQ(r.sessions[1].agent, Agent::Codex);
  EXPECT_EQ(r.sessions[2].id, "f0");
  // The list is capped at 400: the two tie files plus f0 through f397.
  EXPECT_EQ(r.sessions.back().id, "f397");  // the three oldest dropped
}

TEST(UsageReport, LatestCodexLimitsAcrossFilesFirstOnTies) {
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  auto with_limits = [](std::string id, std::int64_t observed, double percent) {
    FileSummary f = file(std::move(id), Agent::Codex, {});
    f.codex_limits = CodexLimits{};
    f.codex_limits->five_hour.used_percent = percent;
    f.codex_limits->observed_ms = observed;
    return f;
  };
  // Files b and c share the latest observed time; b comes first in the list, so b's limits win.
  UsageReport r = build_report(std::vector{with_limits("a", now - 10, 1), with_limits("b", now - 5, 2),
                                           with_limits("c", now - 5, 3), with_limits("d", now - 20, 4)},
                               at(now));
  ASSERT_TRUE(r.codex);
  EXPECT_DOUBLE_EQ(r.codex->five_hour.used_percent, 2);
  // Files that hold only limits add no sessions.
  EXPECT_TRUE(r.sessions.empty());
}

// A resumed session copies earlier turns into its new file, with the same ids.
TEST(UsageReport, AResponseInSeveralClaudeFilesCountsOnceInTheFirst) {
  TempDir home;
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  const std::int64_t t = now - 2 * kHour;
  // A response with no timestamp still counts in its file's session totals.
  Value untimed = claude_response(t, "m0", "r0", {1000, 0, 0, 0});
  untimed.erase("timestamp");
  auto first = parse_claude(home.write("a.jsonl", jsonl({claude_response(t, "m1", "r1", {100, 0, 0, 0}),
                                                         claude_response(t + 1, "m2", "r2", {10, 0, 0, 0}), untimed,
                                                         claude_response(t + 2, "m4", "r4", {20, 0, 0, 0})})));
  auto resumed = parse_claude(
      home.write("b.jsonl", jsonl({claude_response(t, "m1", "r1", {100, 0, 0, 0}), untimed,
                                   claude_response(t + 1, "m2", "r2", {10, 0, 0, 0}),
                                   claude_response(t + 2, "m4", "r5", {5, 0, 0, 0}),  // another request: not a copy
                                   claude_response(t + 3, "m3", "r3", {1, 0, 0, 0})})));
  auto copy_only = parse_claude(home.write("c.jsonl", jsonl({claude_response(t, "m1", "r1", {100, 0, 0, 0})})));
  ASSERT_TRUE(first && resumed && copy_only);
  // 100 + 1000 + 10 + 5 + 1 = 1116.
  EXPECT_EQ(resumed->tokens.input, 1116u);  // each file alone counts all of its own

  UsageReport r = build_report(std::vector{*first, *resumed, *copy_only}, at(now));
  // The copy-only file has no response of its own left, so it yields no session.
  ASSERT_EQ(r.sessions.size(), 2u);
  // Session b's last time, t+3, is newer than a's, so b comes first.
  EXPECT_EQ(r.sessions[0].id, "b");
  // A response counts as a copy only when both its message id and its request id match an earlier
  // file. m4 under request r5 stays, and with m3 that gives 5 + 1.
  EXPECT_EQ(r.sessions[0].tokens, (Tokens{6, 0, 0, 0}));
  EXPECT_EQ(r.sessions[0].messages, 2u);
  EXPECT_DOUBLE_EQ(r.sessions[0].cost_usd, claude_cost("", 6, 0, 0, 0));
  EXPECT_EQ(r.sessions[1].id, "a");
  // File a keeps all its own responses, including the untimed 1000.
  EXPECT_EQ(r.sessions[1].tokens.input, 1130u);
  // Day totals take only timed responses: 100+10+20 from a and 5+1 from b, giving 136.
  EXPECT_EQ(r.days.back().claude_tokens, 136u);
  EXPECT_EQ(r.days.back().sessions, 2u);
  EXPECT_EQ(r.claude_weekly.used_tokens, 136u);
  EXPECT_EQ(r.claude_five_hour.used_tokens, 136u);

  // Codex files are never taken for copies.
  FileSummary codex_a = file("x", Agent::Codex, {msg(t)}), codex_b = file("y", Agent::Codex, {msg(t)});
  // The two Codex files share a time but both count, giving 2 on the day.
  EXPECT_EQ(build_report(std::vector{codex_a, codex_b}, at(now)).days.back().codex_tokens, 2u);
}

TEST(UsageWindows, NoResponses) {
  // The last two arguments give the five-hour and weekly limits; zero falls back to a limit of 1
  // when nothing is used.
  ClaudeWindows w = claude_windows({}, utc_ms(2025, 3, 14), 0, 0);
  EXPECT_EQ(w.five_hour, unused(1));
  EXPECT_EQ(w.weekly, unused(1));
  ClaudeWindows set = claude_windows({}, utc_ms(2025, 3, 14), 500, 9000);
  EXPECT_EQ(set.five_hour.limit_tokens, 500u);
  EXPECT_EQ(set.weekly.limit_tokens, 9000u);
}

TEST(UsageWindows, FiveHourBlocksStartOnTheHour) {
  const auto h = [](int hour, int minute) { return utc_ms(2025, 3, 14, hour, minute); };
  // Out of order on purpose: the points are sorted first.
  std::vector<WindowPoint> points = {{h(12, 0), 20}, {h(10, 20), 10}, {h(15, 10), 5}};
  struct Case {
    std::int64_t now;
    std::uint64_t used;
    std::optional<std::int64_t> resets;
  } cases[] = {
      {h(15, 30), 5, h(20, 0)},
      {h(19, 59), 5, h(20, 0)},
      {h(20, 0), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    LimitWindow w = claude_windows(points, c.now, 0, 0).five_hour;
    EXPECT_EQ(w.used_tokens, c.used);
    EXPECT_EQ(w.resets_at_ms, c.resets);
    EXPECT_EQ(w.limit_tokens, 30u);  // the 10:00 block is the largest
    EXPECT_TRUE(w.estimated);
  }
  LimitWindow first = claude_windows({{h(10, 20), 10}, {h(12, 0), 20}}, h(14, 59), 0, 0).five_hour;
  EXPECT_EQ(first.used_tokens, 30u);
  EXPECT_EQ(first.resets_at_ms, h(15, 0));
  EXPECT_DOUBLE_EQ(first.used_percent, 100);  // the current block is the largest so far
  // A given limit of 20 against 10 used gives 50%.
  EXPECT_DOUBLE_EQ(claude_windows({{h(10, 20), 10}}, h(11, 0), 20, 0).five_hour.used_percent, 50);
  // Use beyond the given limit is capped at 100%.
  EXPECT_DOUBLE_EQ(claude_windows({{h(10, 20), 10}}, h(11, 0), 4, 0).five_hour.used_percent, 100);
}

TEST(UsageWindows, RollingWeek) {
  constexpr std::int64_t week = 7 * kDay;
  const std::int64_t now = utc_ms(2025, 3, 14, 12);
  // Only points strictly newer than now minus a week count: 7 + 3 = 10. The reset is when the
  // oldest counted point, now-week+1, turns a week old, which is now+1. The limit is the largest
  // week-long span's sum, 1000+7+3.
  LimitWindow w = claude_windows({{now - week, 1000}, {now - week + 1, 7}, {now - kDay, 3}}, now, 0, 0).weekly;
  EXPECT_EQ(w.used_tokens, 10u);  // exactly a week old is outside
  EXPECT_EQ(w.resets_at_ms, now + 1);
  EXPECT_EQ(w.limit_tokens, 1010u);

  // 6 days 23 hours apart share a week; 7 days apart do not.
  const std::int64_t old = now - 30 * kDay;
  EXPECT_EQ(claude_windows({{old, 4}, {old + week - kHour, 6}}, now, 0, 0).weekly.limit_tokens, 10u);
  EXPECT_EQ(claude_windows({{old, 4}, {old + week, 6}}, now, 0, 0).weekly.limit_tokens, 6u);
  EXPECT_EQ(claude_windows({{old, 4}, {old + week - 1, 6}}, now, 0, 0).weekly.limit_tokens, 10u);

  // A given weekly limit is kept even when use exceeds it, and the percentage caps at 100.
  LimitWindow over = claude_windows({{now - kHour, 50}}, now, 0, 20).weekly;
  EXPECT_DOUBLE_EQ(over.used_percent, 100);
  EXPECT_EQ(over.limit_tokens, 20u);
}

// A whole history's points, in scan order rather than time order, checked
// against sums over time spans that need no sorting.
TEST(UsageWindows, ManyPointsInAnyOrder) {
  constexpr std::int64_t week = 7 * kDay;
  const std::int64_t now = utc_ms(2025, 3, 14, 12, 30);
  const std::int64_t block = utc_ms(2025, 3, 14, 11);  // the current five-hour block
  // A fixed seed makes the shuffled order and random points the same on every run.
  std::mt19937_64 random(20250314);
  auto between = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  struct Case {
    const char* what;
    std::vector<WindowPoint> points;  // none in the five hours before `block`
  } cases[] = {{"months of milliseconds", {}}, {"far outliers", {}}, {"few distinct times", {}}};
  for (int i = 0; i < 6000; ++i) cases[0].points.push_back({between(now - 170 * kDay, block - 5 * kHour), 1 + random() % 1000});
  cases[1].points = cases[0].points;
  // These outliers make spans between points very large and reach before 1970.
  cases[1].points.push_back({std::numeric_limits<std::int64_t>::min() / 2, 7});  // sixty bits of range
  cases[1].points.push_back({-1, 5});
  // Only 20 distinct day-aligned times, so many points share a time.
  for (int i = 0; i < 3000; ++i) cases[2].points.push_back({now - 30 * kDay + between(0, 19) * kDay, 1 + random() % 3});

  for (auto& c : cases) {
    std::uint64_t current = 0;
    // Forty points inside the current block, from 11:00 to now; their sum is the expected
    // five-hour use.
    for (int i = 0; i < 40; ++i) {
      std::uint64_t tokens = 1 + random() % 50;
      c.points.push_back({between(block, now), tokens});
      current += tokens;
    }
    std::ranges::shuffle(c.points, random);

    // This brute-force reference takes weekly use and the reset from points less than a week old.
    // The limit is the largest sum over a week ending at any point, including points at the same
    // instant.
    std::uint64_t used = 0, limit = 0;
    std::optional<std::int64_t> resets;
    for (const auto& p : c.points) {
      if (p.ts_ms > now - week) {
        used += p.tokens;
        resets = std::min(resets.value_or(p.ts_ms + week), p.ts_ms + week);
      }
      std::uint64_t span = 0;  // every point less than a week before this one, and those at its time
      for (const auto& q : c.points)
        if (q.ts_ms <= p.ts_ms && static_cast<__int128>(p.ts_ms) - q.ts_ms < week) span += q.tokens;
      limit = std::max(limit, span);
    }

    ClaudeWindows w = claude_windows(c.points, now, 0, 0);
    EXPECT_EQ(w.weekly.used_tokens, used) << c.what;
    EXPECT_EQ(w.weekly.limit_tokens, limit) << c.what;
    EXPECT_EQ(w.weekly.resets_at_ms, resets) << c.what;
    EXPECT_EQ(w.five_hour.used_tokens, current) << c.what;
    // The current block opens at 11:00, since every older point lies at least five hours before
    // it.
    EXPECT_EQ(w.five_hour.resets_at_ms, block + 5 * kHour) << c.what;
    std::ranges::reverse(c.points);
    // Reversing the input must not change the five-hour result, so the result cannot depend on
    // input order.
    EXPECT_EQ(claude_windows(c.points, now, 0, 0).five_hour, w.five_hour) << c.what;
  }
}

}  // namespace
}  // namespace vesh::usage

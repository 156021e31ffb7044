// Claude Code's five-hour and weekly windows, estimated from counted tokens:
// its transcripts carry no limit figures of their own.
#include "core/usage/detail.h"

#include <algorithm>

namespace vesh::usage {

namespace {

constexpr std::int64_t kFiveHours = 18'000'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kWeek = 604'800'000;

std::int64_t floor_to_hour(std::int64_t t) {
  std::int64_t q = t / kHour;
  if (t % kHour < 0) --q;
  return q * kHour;
}

double percent(std::uint64_t used, std::uint64_t limit) {
  return std::min(static_cast<double>(used) / static_cast<double>(limit) * 100.0, 100.0);
}

struct Block {
  std::int64_t start;
  std::uint64_t tokens;
};

LimitWindow five_hour_window(const std::vector<WindowPoint>& points, std::int64_t now, std::uint64_t limit) {
  std::vector<Block> blocks;
  for (const auto& p : points) {
    if (!blocks.empty() && p.ts_ms < detail::sat_add(blocks.back().start, kFiveHours))
      blocks.back().tokens = detail::sat_add(blocks.back().tokens, p.tokens);
    else
      blocks.push_back({floor_to_hour(p.ts_ms), p.tokens});
  }
  LimitWindow w;
  w.estimated = true;
  if (!blocks.empty() && now < detail::sat_add(blocks.back().start, kFiveHours)) {
    w.used_tokens = blocks.back().tokens;
    w.resets_at_ms = detail::sat_add(blocks.back().start, kFiveHours);
  }
  if (limit == 0)
    for (const auto& b : blocks) limit = std::max(limit, b.tokens);
  w.limit_tokens = limit == 0 ? 1 : limit;
  w.used_percent = percent(w.used_tokens, w.limit_tokens);
  return w;
}

LimitWindow weekly_window(const std::vector<WindowPoint>& points, std::int64_t now, std::uint64_t limit) {
  LimitWindow w;
  w.estimated = true;
  const std::int64_t since = detail::sat_add(now, -kWeek);
  for (const auto& p : points) {
    if (p.ts_ms <= since) continue;
    if (!w.resets_at_ms) w.resets_at_ms = detail::sat_add(p.ts_ms, kWeek);
    w.used_tokens = detail::sat_add(w.used_tokens, p.tokens);
  }
  if (limit == 0) {
    // The largest total of any run of points less than a week apart; the sum is
    // kept exactly (128 bits) so that dropping points undoes what adding did.
    unsigned __int128 sum = 0, best = 0;
    std::size_t front = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      sum += points[i].tokens;
      while (static_cast<__int128>(points[i].ts_ms) - points[front].ts_ms > kWeek - 1) sum -= points[front++].tokens;
      best = std::max(best, sum);
    }
    limit = best > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(best);
  }
  w.limit_tokens = limit == 0 ? 1 : limit;
  w.used_percent = percent(w.used_tokens, w.limit_tokens);
  return w;
}

}  // namespace

ClaudeWindows claude_windows(std::vector<WindowPoint> points, std::int64_t now_ms, std::uint64_t five_hour_limit,
                             std::uint64_t weekly_limit) {
  std::sort(points.begin(), points.end(), [](const WindowPoint& a, const WindowPoint& b) {
    return a.ts_ms != b.ts_ms ? a.ts_ms < b.ts_ms : a.tokens < b.tokens;
  });
  return {five_hour_window(points, now_ms, five_hour_limit), weekly_window(points, now_ms, weekly_limit)};
}

}  // namespace vesh::usage

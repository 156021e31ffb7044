// Claude Code's five-hour and weekly windows, estimated from counted tokens:
// its transcripts carry no limit figures of their own.
#include "core/usage/detail.h"

#include <algorithm>
#include <array>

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

// By time. Points of the same time fall in the same block and the same week
// whatever their order, so the tokens need not break ties. Every scan sorts
// all of a history's responses, and their times span a few months of
// milliseconds: a radix sort takes a few passes where a comparison sort takes many.
void sort_points(std::vector<WindowPoint>& points, std::vector<WindowPoint>& other) {
  constexpr std::size_t kSmall = 512;
  constexpr int kBits = 12;
  if (points.size() < kSmall) {
    std::ranges::stable_sort(points, {}, &WindowPoint::ts_ms);
    return;
  }
  auto [lo, hi] = std::ranges::minmax_element(points, {}, &WindowPoint::ts_ms);
  const auto min = static_cast<std::uint64_t>(lo->ts_ms);
  const std::uint64_t range = static_cast<std::uint64_t>(hi->ts_ms) - min;
  other.resize(points.size());
  for (int shift = 0; shift < 64 && (range >> shift) != 0; shift += kBits) {
    std::array<std::size_t, (1 << kBits) + 1> count{};
    auto digit = [&](const WindowPoint& p) {
      return ((static_cast<std::uint64_t>(p.ts_ms) - min) >> shift) & ((1 << kBits) - 1);
    };
    for (const WindowPoint& p : points) ++count[digit(p) + 1];
    for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    for (const WindowPoint& p : points) other[count[digit(p)]++] = p;
    points.swap(other);
  }
}

}  // namespace

ClaudeWindows claude_windows(std::vector<WindowPoint> points, std::int64_t now_ms, std::uint64_t five_hour_limit,
                             std::uint64_t weekly_limit) {
  std::vector<WindowPoint> scratch;
  return detail::claude_windows_in(points, scratch, now_ms, five_hour_limit, weekly_limit);
}

namespace detail {

ClaudeWindows claude_windows_in(std::vector<WindowPoint>& points, std::vector<WindowPoint>& scratch,
                                std::int64_t now_ms, std::uint64_t five_hour_limit, std::uint64_t weekly_limit) {
  sort_points(points, scratch);
  return {five_hour_window(points, now_ms, five_hour_limit), weekly_window(points, now_ms, weekly_limit)};
}

}  // namespace detail

}  // namespace vesh::usage

/*
 * Turns a span of day records into the usage cards' chart series and tip text, and maps a change
 * value to the chip's look. The functions share no state. runningSpend and spendTip both add costs
 * from the first day up to an index, so a tip shows the same running total as the point it
 * describes. dailyTokens and tokensTip likewise agree by index.
 */
#include "app/dashboard/usage/usage_cards.h"

#include "app/kit/format.h"

#include <cmath>

namespace vesh::dashboard {

// Both points are 0, one at `now` and one 86,400 seconds (a day) earlier.
std::vector<ChartPoint> flatPoints(const QDateTime& now) { return {{now.addSecs(-86'400), 0}, {now, 0}}; }

std::optional<int> activeIndex(std::optional<int> hovered, int pointCount) {
  // Negative or past-the-end indexes give none; e.g. hovered 5 with pointCount 5 is out of range.
  if (hovered && *hovered >= 0 && *hovered < pointCount) return hovered;
  return std::nullopt;
}

std::vector<ChartPoint> runningSpend(Days days, const QDateTime& now) {
  std::vector<ChartPoint> out;
  out.reserve(days.size());
  double sum = 0;
  // Each point carries the total so far; day costs 1, 2 and 3 give 1, 3 and 6. A key that does not
  // parse is placed at `now`.
  for (const auto& d : days) {
    sum += d.cost_usd;
    out.push_back({dayDate(d.day, now), sum});
  }
  return out;
}

std::vector<ChartPoint> dailyTokens(Days days, const QDateTime& now) {
  std::vector<ChartPoint> out;
  out.reserve(days.size());
  // The two token counts are added as integers before the conversion to double.
  for (const auto& d : days) out.push_back({dayDate(d.day, now), double(d.claude_tokens + d.codex_tokens)});
  return out;
}

double dailyAverage(Days days) {
  if (days.empty()) return 0;
  double sum = 0;
  for (const auto& d : days) sum += double(d.claude_tokens + d.codex_tokens);
  return sum / double(days.size());
}

Tip spendTip(Days days, int index, const QDateTime& now, const QString& locale) {
  if (index < 0 || std::size_t(index) >= days.size()) return {};
  double sum = 0;
  // The total is summed again from the first day through `index`, which matches runningSpend's
  // point at the same index.
  for (int i = 0; i <= index; ++i) sum += days[std::size_t(i)].cost_usd;
  const auto& day = days[std::size_t(index)];
  return {dayTitle(day.day, now, locale),
          {{QStringLiteral("Spent so far"), kit::format::usd(sum)},
           {QStringLiteral("That day"), kit::format::usd(day.cost_usd)}}};
}

Tip tokensTip(Days days, int index, const QDateTime& now, const QString& locale) {
  if (index < 0 || std::size_t(index) >= days.size()) return {};
  const auto& day = days[std::size_t(index)];
  return {dayTitle(day.day, now, locale),
          {{QStringLiteral("Tokens"), kit::format::tokens(day.claude_tokens + day.codex_tokens)},
           {QStringLiteral("Claude Code"), kit::format::tokens(day.claude_tokens)},
           {QStringLiteral("Codex"), kit::format::tokens(day.codex_tokens)}}};
}

ChipLook chipLook(double value) {
  ChipLook look;
  look.up = value >= 0;
  // Bad needs both a rise and a magnitude of at least 0.05: 0.05 is bad, -0.1 is good and down,
  // and 0 is good and up.
  look.bad = std::abs(value) >= 0.05 && look.up;
  look.text = kit::format::percent(std::abs(value), 0);
  return look;
}

}  // namespace vesh::dashboard

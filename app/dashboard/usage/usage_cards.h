// What the usage page's cards show for their inputs: the spark card's active
// point and placeholder, the two large charts' series and tips, and the
// change chip's look. Pure.
#pragma once

#include "app/dashboard/usage/usage_stats.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vesh::dashboard {

struct ChartPoint {
  QDateTime date;
  double value = 0;
};

// Two points at 0 over the day before `now`: what a card with fewer than two
// points draws.
std::vector<ChartPoint> flatPoints(const QDateTime& now);

// The hovered index when it names one of the card's own points.
std::optional<int> activeIndex(std::optional<int> hovered, int pointCount);

// Spend added up day by day; the last point is the period's total.
std::vector<ChartPoint> runningSpend(Days days, const QDateTime& now);
// Each day's Claude and Codex tokens.
std::vector<ChartPoint> dailyTokens(Days days, const QDateTime& now);
// The tokens of a day on average, 0 without days.
double dailyAverage(Days days);

struct Tip {
  QString title;
  std::vector<std::pair<QString, QString>> rows;  // label, value
};
Tip spendTip(Days days, int index, const QDateTime& now, const QString& locale);
Tip tokensTip(Days days, int index, const QDateTime& now, const QString& locale);

// The change chip: a rise of 0.05 % or more is bad; anything else is good.
struct ChipLook {
  bool bad = false;
  bool up = true;
  QString text;  // the magnitude, whole percent
  bool operator==(const ChipLook&) const = default;
};
ChipLook chipLook(double value);

}  // namespace vesh::dashboard

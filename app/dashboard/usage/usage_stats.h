// The usage page's figures: which days make the chosen period and the one
// before it, their totals and changes, the cache hit rate, the peak day and
// the buckets behind the small cards' charts. Pure: the report, the period
// and the clock come in, plain values go out.
#pragma once

#include "app/kit/ranges.h"
#include "engine/records.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vesh::dashboard {

using Days = std::span<const VeshDayUsage>;

struct PeriodStats {
  std::uint64_t tokens = 0;  // Claude and Codex
  double cost = 0;
  bool operator==(const PeriodStats&) const = default;
};
PeriodStats totals(Days days);

// A report day key, "yyyy-MM-dd" and nothing else, as a calendar date.
std::optional<QDate> parseDayKey(std::string_view key);
// The local start of the key's day (the first instant of a day whose
// midnight a clock change skips); `now` for a key that does not parse.
QDateTime dayDate(std::string_view key, const QDateTime& now);
// "Mon, Jan 5" in the locale.
QString dayTitle(std::string_view key, const QDateTime& now, const QString& locale);
// A bucket's name: its one day as a title, else its range; empty for none.
QString bucketLabel(Days bucket, const QDateTime& now, const QString& locale);

// Runs of max(1, ⌈n / target⌉) days cut from the newest end, oldest first; a
// shorter remainder of the oldest days is left out. A list shorter than one
// run, or a target of 0 or less, is one bucket.
std::vector<Days> buckets(Days days, int target);
inline constexpr int kBucketTarget = 24;

// The day with the highest spend; the oldest of equal ones. None when empty.
const VeshDayUsage* peakDay(Days days);

// Cache reads over prompt tokens; without prompt tokens the report's month
// rate, and 0 without a report.
double cacheRate(Days days, const VeshUsageReport* report);

// Percent change; 0 when there is nothing before to compare with.
double percentChange(double current, double previous);

struct BucketStats {
  QString label;
  QDateTime date;  // start of the bucket's oldest day
  double spend = 0;
  double tokens = 0;
  double rate = 0;  // fraction
  const VeshDayUsage* peak = nullptr;
};

// Every figure of the page. Its day runs and peaks point into the report,
// which must outlive it.
struct UsageStats {
  Days current;
  Days previous;
  PeriodStats now;
  PeriodStats before;
  double spendChange = 0;  // percent
  double tokenChange = 0;  // percent
  double rate = 0;         // fraction
  double previousRate = 0;
  double rateChange = 0;   // percentage points
  QString caption;
  const VeshDayUsage* peak = nullptr;
  std::vector<BucketStats> buckets;
  double rateFloor = 0;    // percent, for the cache hit rate card

  // report: null before the first. custom wins over range when set.
  static UsageStats compute(const VeshUsageReport* report, kit::UsageRange range,
                            const std::optional<kit::DayRange>& custom, const QDateTime& now,
                            const QString& locale);
  static UsageStats compute(const VeshUsageReport* report, kit::UsageRange range,
                            const std::optional<kit::DayRange>& custom, const QDateTime& now);
};

}  // namespace vesh::dashboard

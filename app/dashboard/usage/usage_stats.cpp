/*
 * Works out the usage page's figures from a report's day list. UsageStats::compute picks the
 * current and previous windows as subspans of the report's days, then derives totals, percent
 * changes, cache rates, the peak day and per-bucket figures from those spans. The helpers are
 * pure, and every span and peak pointer in the result points into the report's days. The overload
 * without a locale uses the current locale.
 */
#include "app/dashboard/usage/usage_stats.h"

#include "app/kit/icu_dates.h"

#include <algorithm>
#include <cmath>

namespace vesh::dashboard {

PeriodStats totals(Days days) {
  PeriodStats s;
  for (const auto& d : days) {
    s.tokens += d.claude_tokens + d.codex_tokens;
    s.cost += d.cost_usd;
  }
  return s;
}

std::optional<QDate> parseDayKey(std::string_view key) {
  // The key must be exactly ten characters with dashes at offsets 4 and 7; anything else is
  // rejected before any digit is read.
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::pair<int, int> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int c = spans[i].first; c < spans[i].first + spans[i].second; ++c) {
      if (key[c] < '0' || key[c] > '9') return std::nullopt;
      // Year, month and day are read as decimal digits from offsets 0, 5 and 8; a non-digit
      // anywhere rejects the key.
      parts[i] = parts[i] * 10 + (key[c] - '0');
    }
  }
  const QDate date(parts[0], parts[1], parts[2]);
  // Digits that name no calendar day, such as month 13 or day 31 of a 30-day month, give an
  // invalid QDate and so no result.
  if (!date.isValid()) return std::nullopt;
  return date;
}

QDateTime dayDate(std::string_view key, const QDateTime& now) {
  const auto date = parseDayKey(key);
  if (!date) return now;
  return date->startOfDay(Qt::LocalTime);
}

QString dayTitle(std::string_view key, const QDateTime& now, const QString& locale) {
  const auto date = parseDayKey(key);
  // A key that does not parse is titled with the date of `now`.
  return kit::formatDay(date ? *date : now.date(), "EEEMMMd", locale);
}

QString bucketLabel(Days bucket, const QDateTime& now, const QString& locale) {
  if (bucket.empty()) return {};
  // A bucket whose first and last keys match covers one day and is titled like that day, not as a
  // range.
  if (bucket.front().day == bucket.back().day) return dayTitle(bucket.front().day, now, locale);
  const QDate first = dayDate(bucket.front().day, now).date();
  const QDate last = dayDate(bucket.back().day, now).date();
  return kit::rangeLabel(kit::DayRange(first, last), now.date(), locale);
}

std::vector<Days> buckets(Days days, int target) {
  std::vector<Days> out;
  const std::size_t n = days.size();
  if (n == 0) return out;
  // A target of 0 or less returns the whole list as one bucket.
  if (target <= 0) return {days};
  // Run length is n / target rounded up: 30 days with target 24 give runs of 2 (15 buckets); 50
  // days give runs of 3 (16 buckets).
  const double wanted = std::ceil(double(n) / double(target));
  const std::size_t size = std::size_t(std::max(1.0, wanted));
  if (n < size) return {days};
  const std::size_t count = n / size;
  // The runs are laid out so the last one ends on the newest day; in the 50-day example start is
  // 2, so the 2 oldest days are dropped.
  const std::size_t start = n - count * size;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(days.subspan(start + i * size, size));
  return out;
}

const VeshDayUsage* peakDay(Days days) {
  const VeshDayUsage* peak = nullptr;
  for (const auto& d : days)
    if (!peak || d.cost_usd > peak->cost_usd) peak = &d;
  return peak;
}

double cacheRate(Days days, const VeshUsageReport* report) {
  std::uint64_t read = 0, prompt = 0;
  for (const auto& d : days) {
    read += d.cache_read_tokens;
    prompt += d.prompt_tokens;
  }
  // With no prompt tokens the ratio is undefined, so the report's month rate stands in, or 0
  // without a report.
  if (prompt == 0) return report ? report->month.cache_hit_rate : 0.0;
  return double(read) / double(prompt);
}

double percentChange(double current, double previous) {
  // The negated comparison also returns 0 for a previous value that is negative or NaN; 150
  // against 100 gives 50.
  if (!(previous > 0)) return 0;
  return (current - previous) / previous * 100.0;
}

UsageStats UsageStats::compute(const VeshUsageReport* report, kit::UsageRange range,
                               const std::optional<kit::DayRange>& custom, const QDateTime& now,
                               const QString& locale) {
  UsageStats s;
  const Days all = report ? Days(report->days) : Days();
  if (custom) {
    // windowsOf returns begin and end indexes into the day list for both windows.
    const auto w = kit::windowsOf(all, *custom);
    s.current = all.subspan(w.currentBegin, w.currentEnd - w.currentBegin);
    s.previous = all.subspan(w.previousBegin, w.previousEnd - w.previousBegin);
    s.caption = QStringLiteral("Compared with the period before");
  } else {
    const std::size_t length = std::size_t(kit::usageRangeDays(range));
    // With 200 days and a 30-day range, current is days 170 to 199 and previous is days 140 to
    // 169. With 40 days, previous keeps only days 0 to 9; with fewer days than the range, previous
    // is empty.
    const std::size_t start = all.size() > length ? all.size() - length : 0;
    const std::size_t previousStart = start > length ? start - length : 0;
    s.current = all.subspan(start);
    s.previous = all.subspan(previousStart, start - previousStart);
    s.caption = QStringLiteral("Compared with the previous ") + kit::usageRangeName(range);
  }
  s.now = totals(s.current);
  s.before = totals(s.previous);
  s.spendChange = percentChange(s.now.cost, s.before.cost);
  s.tokenChange = s.before.tokens != 0 ? percentChange(double(s.now.tokens), double(s.before.tokens)) : 0;
  s.rate = cacheRate(s.current, report);
  s.previousRate = cacheRate(s.previous, report);
  // Rates are fractions, so 0.42 against 0.40 gives 2 percentage points.
  s.rateChange = (s.rate - s.previousRate) * 100.0;
  s.peak = peakDay(s.current);

  std::optional<double> lowest;
  for (Days bucket : dashboard::buckets(s.current, kBucketTarget)) {
    BucketStats b;
    b.label = bucketLabel(bucket, now, locale);
    // front() is safe because buckets never yields an empty span.
    b.date = dayDate(bucket.front().day, now);
    const PeriodStats t = totals(bucket);
    b.spend = t.cost;
    for (const auto& d : bucket) b.tokens += double(d.claude_tokens + d.codex_tokens);
    b.rate = cacheRate(bucket, report);
    b.peak = peakDay(bucket);
    lowest = lowest ? std::min(*lowest, b.rate) : b.rate;
    s.buckets.push_back(std::move(b));
  }
  // The card's floor sits 4 points below the lowest bucket rate, rounded down and not below 0: a
  // lowest rate of 0.375 gives 33. Without buckets it stays 0.
  if (lowest) s.rateFloor = std::max(0.0, std::floor(*lowest * 100.0 - 4.0));
  return s;
}

UsageStats UsageStats::compute(const VeshUsageReport* report, kit::UsageRange range,
                               const std::optional<kit::DayRange>& custom, const QDateTime& now) {
  return compute(report, range, custom, now, kit::currentLocaleId());
}

}  // namespace vesh::dashboard

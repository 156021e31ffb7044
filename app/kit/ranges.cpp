/*
 * Implements the period presets, whole-day ranges, their locale labels and the cutting of a sorted
 * day-key list into the chosen period and the one before it.
 */
#include "app/kit/ranges.h"

#include "app/kit/icu_dates.h"

#include <algorithm>

namespace vesh::kit {

QString usageRangeName(UsageRange r) {
    switch (r) {
    case UsageRange::threeMonths: return QStringLiteral("3M");
    case UsageRange::sixMonths: return QStringLiteral("6M");
    case UsageRange::year: return QStringLiteral("1Y");
    }
    // A value outside the enum falls back to the six-month preset, here and in the day count
    // below.
    return QStringLiteral("6M");
}

std::optional<UsageRange> usageRangeFromName(QStringView s) {
    for (UsageRange r : {UsageRange::threeMonths, UsageRange::sixMonths, UsageRange::year})
        if (s == usageRangeName(r)) return r;
    return std::nullopt;
}

int usageRangeDays(UsageRange r) {
    switch (r) {
    case UsageRange::threeMonths: return 90;
    case UsageRange::sixMonths: return 180;
    case UsageRange::year: return 360;
    }
    return 180;
}

DayRange::DayRange(QDate a, QDate b) : start(std::min(a, b)), end(std::max(a, b)) {}

DayRange DayRange::fromTimes(const QDateTime &a, const QDateTime &b) {
    return DayRange(a.toLocalTime().date(), b.toLocalTime().date());
}

int DayRange::dayCount() const {
    const qint64 days = start.daysTo(end);
    // Mar 3 to Mar 9 gives 6 + 1 = 7; a one-day range gives 1.
    return int(std::max<qint64>(days, 0)) + 1;
}

QString rangeLabel(const DayRange &r, QDate today, const QString &locale) {
    const bool differentYears = r.start.year() != r.end.year();
    // The year is shown when the ends fall in different years or the end is not in today's year.
    const bool years = differentYears || r.end.year() != today.year();
    if (r.start == r.end) return formatDay(r.start, years ? "yMMMd" : "MMMd", locale);
    // The locale's interval form names the month and year once where they agree.
    return formatDayInterval(r.start, r.end, years ? "yMMMd" : "MMMd", locale);
}

QString rangeLabel(const DayRange &r) {
    return rangeLabel(r, QDate::currentDate(), currentLocaleId());
}

QDate startOfMonth(QDate day) {
    if (!day.isValid()) return day;
    return QDate(day.year(), day.month(), 1);
}

QString dayKey(QDate day) { return day.toString(Qt::ISODate); }

DayWindows windows(std::span<const std::string> keys, const DayRange &r) {
    const std::string startKey = dayKey(r.start).toStdString();
    const std::string endKey = dayKey(r.end).toStdString();
    // String order matches date order because keys are fixed-width ISO dates.
    const auto first = std::find_if(keys.begin(), keys.end(),
                                    [&](const std::string &k) { return k >= startKey; });
    const auto lastRev = std::find_if(keys.rbegin(), keys.rend(),
                                      [&](const std::string &k) { return k <= endKey; });
    if (first == keys.end() || lastRev == keys.rend()) return {};
    const std::size_t begin = std::size_t(first - keys.begin());
    const std::size_t end = std::size_t(keys.rend() - lastRev); // one past the last
    // A range lying wholly between two keys leaves begin past end and gives empty windows.
    if (begin >= end) return {};
    const std::size_t length = end - begin;
    DayWindows w;
    w.currentBegin = begin;
    w.currentEnd = end;
    // The previous run has the same length but stops at index 0: with ten keys and the range
    // covering indices 6 to 9, current is [6, 10) and previous [2, 6); with begin 2 it would be
    // [0, 2).
    w.previousBegin = begin > length ? begin - length : 0;
    w.previousEnd = begin;
    return w;
}

QString dayLabel(const QString &key, const QString &locale) {
    const QDate d = QDate::fromString(key, Qt::ISODate);
    // Only a ten-character valid date is reformatted; anything else returns as given.
    if (!d.isValid() || key.size() != 10) return key;
    return formatDay(d, "MMMd", locale);
}

QString dayLabel(const QString &key) { return dayLabel(key, currentLocaleId()); }

} // namespace vesh::kit

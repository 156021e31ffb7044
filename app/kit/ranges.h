// Usage periods: the presets, custom ranges of whole local days, their labels,
// and cutting a report's day list into the chosen period and the one before.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::kit {

enum class UsageRange { threeMonths, sixMonths, year };

QString usageRangeName(UsageRange r);                        // "3M", "6M", "1Y"
std::optional<UsageRange> usageRangeFromName(QStringView s); // exact
int usageRangeDays(UsageRange r);                            // 90, 180, 360

// Whole local days from start to end, start never after end. A day is a
// calendar date, so daylight-saving changes cannot add or lose one.
struct DayRange {
    QDate start;
    QDate end;

    DayRange(QDate a, QDate b);
    // The local days of two instants, in either order.
    static DayRange fromTimes(const QDateTime &a, const QDateTime &b);

    int dayCount() const;
    bool operator==(const DayRange &) const = default;
};

// "Mar 3 – 9", "Mar 28 – Apr 3", "Dec 29, 2024 – Jan 4, 2025" in the locale.
QString rangeLabel(const DayRange &r, QDate today, const QString &locale);
QString rangeLabel(const DayRange &r);

QDate startOfMonth(QDate day);

// The report's day key of a date: ISO year-month-day with ASCII digits, the
// form the engine writes whatever the user's locale.
QString dayKey(QDate day);

// Index runs [begin, end) of the report's days.
struct DayWindows {
    std::size_t currentBegin = 0, currentEnd = 0;
    std::size_t previousBegin = 0, previousEnd = 0;
    bool operator==(const DayWindows &) const = default;
};

// The run of days inside the range and the run of the same length before it;
// keys are sorted, oldest first.
DayWindows windows(std::span<const std::string> keys, const DayRange &r);
template <typename Days>
DayWindows windowsOf(const Days &days, const DayRange &r) {
    std::vector<std::string> keys;
    keys.reserve(days.size());
    for (const auto &d : days) keys.emplace_back(d.day);
    return windows(keys, r);
}

// "Mar 14" for "2025-03-14"; a key that is not a date comes back unchanged.
QString dayLabel(const QString &key, const QString &locale);
QString dayLabel(const QString &key);

} // namespace vesh::kit

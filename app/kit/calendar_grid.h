// The range calendar's state and its month grid, free of any view: which
// days the user picked, what the pointer previews, how each cell is drawn.
// Days are QDate values (a day is its local midnight; comparing dates
// compares days, also across daylight-saving changes).
#pragma once

#include <QDate>
#include <QLocale>
#include <QStringList>

#include "app/kit/ranges.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vesh::kit {

// First weekday of a locale, 1 = Sunday to 7 = Saturday.
int firstWeekdayOf(const QLocale &locale);

// The seven narrow weekday names, starting at `firstWeekday`.
QStringList weekdaySymbols(const QLocale &locale, int firstWeekday);

using CalendarWeek = std::array<std::optional<QDate>, 7>;

// Rows of seven: blanks before the first day, the days, blanks to the end
// of the row. 4 to 6 rows; an invalid month gives none.
std::vector<CalendarWeek> monthGrid(QDate month, int firstWeekday);

// The band under a day inside the drawn range.
enum class BandAlign { centre, leading, trailing };
struct BandShape {
    double leadingRadius = 0;
    double trailingRadius = 0;
    double width = 0;
    BandAlign align = BandAlign::centre;
    bool operator==(const BandShape &) const = default;
};
inline constexpr double calendarCellWidth = 36;
inline constexpr double calendarCellHeight = 32;
BandShape bandShape(QDate day, int column, QDate lo, QDate hi);

struct DayCellState {
    bool rangeEnd = false;
    bool inRange = false;
    bool future = false;
    bool today = false;
    std::optional<BandShape> band; // only in range and when lo != hi
};

class CalendarState {
public:
    // Opens on the month of the initial range's last day, else of `today`.
    CalendarState(std::optional<DayRange> initial, QDate today);

    QDate month() const { return month_; }
    std::optional<QDate> start() const { return start_; }
    std::optional<QDate> end() const { return end_; }
    std::optional<QDate> hover() const { return hover_; }

    // A click on a day; days after `today` are ignored.
    void pick(QDate day, QDate today);
    void enter(QDate day) { hover_ = day; }
    // Clears the hover only when it still holds this day.
    void leave(QDate day);
    void shift(int months);
    bool nextEnabled(QDate today) const;

    std::optional<QDate> previewEnd(QDate today) const;
    // The drawn range's first and last day; none while nothing is picked.
    std::optional<DayRange> drawnRange(QDate today) const;
    DayCellState cell(QDate day, int column, QDate today) const;

    bool canApply() const { return start_.has_value(); }
    // The range Apply hands over: start to end, or start alone.
    std::optional<DayRange> chosen() const;

private:
    QDate month_;
    std::optional<QDate> start_, end_, hover_;
};

} // namespace vesh::kit

/*
 * Builds the range calendar's month grid and weekday headers, and holds the picking state from
 * which each day cell is drawn. Weekdays are turned from QDate's Monday-first numbering into a
 * Sunday-first scale of 1 to 7, and monthGrid pads the month into weeks on that scale.
 * CalendarState keeps the shown month, the picked start and end, and the hovered day. cell derives
 * each day's flags and band from drawnRange, which uses the hover as the end when none has been
 * picked.
 */
#include "app/kit/calendar_grid.h"

#include <algorithm>

namespace vesh::kit {

namespace {

QDate firstOfMonth(QDate d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : d;
}

// QDate's day of week is 1 = Monday … 7 = Sunday; the calendar counts 1 = Sunday.
int sundayFirst(int qtDay)
{
    // For example, Monday 1 → 2, Saturday 6 → 7, Sunday 7 → 1.
    return qtDay % 7 + 1;
}

} // namespace

int firstWeekdayOf(const QLocale &locale)
{
    return sundayFirst(int(locale.firstDayOfWeek()));
}

QStringList weekdaySymbols(const QLocale &locale, int firstWeekday)
{
    QStringList sundayFirstNames;
    // These are Qt day numbers listed Sunday first, so index 0 holds Sunday's name.
    for (int d : {7, 1, 2, 3, 4, 5, 6})
        sundayFirstNames << locale.standaloneDayName(d, QLocale::NarrowFormat);
    // Out-of-range input is clamped. For example, firstWeekday 2 rotates the list to run from
    // Monday to Sunday.
    const int f = std::clamp(firstWeekday, 1, 7);
    QStringList out = sundayFirstNames.mid(f - 1);
    out += sundayFirstNames.mid(0, f - 1);
    return out;
}

std::vector<CalendarWeek> monthGrid(QDate month, int firstWeekday)
{
    std::vector<CalendarWeek> weeks;
    const QDate first = firstOfMonth(month);
    if (!first.isValid())
        return weeks;
    // The number of blanks before day one. A month starting on Wednesday (4), with Monday (2)
    // first, gives (4 - 2 + 7) % 7 = 2.
    const int lead = (sundayFirst(first.dayOfWeek()) - firstWeekday + 7) % 7;
    std::vector<std::optional<QDate>> cells;
    cells.resize(size_t(lead));
    for (int d = 0; d < first.daysInMonth(); ++d) {
        const QDate day = first.addDays(d);
        cells.push_back(day.isValid() ? std::optional(day) : std::nullopt);
    }
    // Fills the last week with blanks up to a full row.
    while (cells.size() % 7 != 0)
        cells.emplace_back();
    for (size_t i = 0; i < cells.size(); i += 7) {
        CalendarWeek week;
        std::copy_n(cells.begin() + std::ptrdiff_t(i), 7, week.begin());
        weeks.push_back(week);
    }
    return weeks;
}

BandShape bandShape(QDate day, int column, QDate lo, QDate hi)
{
    constexpr double radius = 15;
    BandShape b;
    const QDate next = day.addDays(1);
    const bool lastOfMonth = next.isValid() && next.month() != day.month();
    // The band is rounded on the left at the range's first day, in the row's first column, and on
    // the month's first day, so it breaks cleanly where rows and months wrap.
    b.leadingRadius = (day == lo || column == 0 || day.day() == 1) ? radius : 0;
    b.trailingRadius = (day == hi || column == 6 || lastOfMonth) ? radius : 0;
    const bool end = day == lo || day == hi;
    // An end day gets half a cell plus the radius, 36 × 0.5 + 15 = 33, so its band reaches only
    // from the cell's middle toward the range.
    b.width = end ? calendarCellWidth * 0.5 + radius : calendarCellWidth;
    // lo's band sits at the trailing edge, toward later days; hi's sits at the leading edge.
    b.align = day == lo ? BandAlign::trailing : day == hi ? BandAlign::leading : BandAlign::centre;
    return b;
}

CalendarState::CalendarState(std::optional<DayRange> initial, QDate today)
{
    if (initial) {
        start_ = initial->start;
        end_ = initial->end;
    }
    // The shown month is always kept as a first of month, which lets nextEnabled compare months
    // directly.
    month_ = firstOfMonth(end_ ? *end_ : today);
}

void CalendarState::pick(QDate day, QDate today)
{
    if (!day.isValid() || day > today)
        return;
    // A first click, or any click after a full range, starts a new range. A second click before
    // the start swaps the two, so the start stays the earlier day.
    if (!start_ || end_) {
        start_ = day;
        end_.reset();
    } else if (day < *start_) {
        end_ = start_;
        start_ = day;
    } else {
        end_ = day;
    }
}

void CalendarState::leave(QDate day)
{
    if (hover_ == day)
        hover_.reset();
}

void CalendarState::shift(int months)
{
    const QDate moved = month_.addMonths(months);
    if (moved.isValid())
        month_ = moved;
}

bool CalendarState::nextEnabled(QDate today) const
{
    // Moving forward is allowed only while the shown month comes before today's month.
    return firstOfMonth(today) > month_;
}

std::optional<QDate> CalendarState::previewEnd(QDate today) const
{
    if (end_)
        return end_;
    // The hover previews an end only between the two clicks, and never past today.
    if (hover_ && start_ && *hover_ <= today)
        return hover_;
    return std::nullopt;
}

std::optional<DayRange> CalendarState::drawnRange(QDate today) const
{
    if (!start_)
        return std::nullopt;
    return DayRange(*start_, previewEnd(today).value_or(*start_));
}

DayCellState CalendarState::cell(QDate day, int column, QDate today) const
{
    DayCellState c;
    c.future = day > today;
    c.today = day == today;
    if (const auto range = drawnRange(today)) {
        const auto [lo, hi] = *range;
        c.rangeEnd = day == lo || day == hi;
        c.inRange = lo <= day && day <= hi;
        // A single-day range (lo == hi) gets no band.
        if (c.inRange && lo != hi)
            c.band = bandShape(day, column, lo, hi);
    }
    return c;
}

std::optional<DayRange> CalendarState::chosen() const
{
    if (!start_)
        return std::nullopt;
    return DayRange(*start_, end_.value_or(*start_));
}

} // namespace vesh::kit

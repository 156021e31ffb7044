/*
 * Checks the month grid and the date-range picker. `monthGrid` returns weeks of seven optional
 * dates, with empty cells for days outside the month. Weekdays are numbered 1 = Sunday … 7 =
 * Saturday, as `firstWeekdayOf` gives 1 for en_US and 2 for de_DE. `CalendarState` starts from an
 * optional range and today's date. It then takes `pick`, `enter`/`leave` and `shift` calls, and
 * reports the month, the range drawn under the pointer, each cell's flags and the chosen range;
 * today is passed to each call so that future days can be refused.
 */
#include "app/kit/calendar_grid.h"

#include <QTest>

using namespace vesh::kit;

namespace {

// Counts the empty cells before the 1st. The first week must exist, since `front()` on an empty
// vector is undefined.
int leadingBlanks(const std::vector<CalendarWeek> &weeks)
{
    int n = 0;
    for (const auto &cell : weeks.front()) {
        if (cell)
            break;
        ++n;
    }
    return n;
}

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// The cell of `day` in the grid of its month: its column.
int columnOf(QDate day, int firstWeekday)
{
    // Rebuilds the grid of the day's own month. An empty cell never equals a date, so only the
    // real day matches and its column (0–6) is returned.
    for (const auto &week : monthGrid(day, firstWeekday)) {
        for (int c = 0; c < 7; ++c) {
            if (week[size_t(c)] == day)
                return c;
        }
    }
    // Returned when the day is not found, for example for an invalid date, whose grid is empty.
    return -1;
}

} // namespace

class CalendarTest : public QObject {
    Q_OBJECT
private slots:
    // Qt's `standaloneDayName` counts from Monday = 1 … Sunday = 7, unlike the numbering here. So
    // Monday-first de_DE starts with Qt day 1, and first weekday 7 (Saturday) starts with Qt day
    // 6.
    void weekdayRowFollowsTheLocale()
    {
        const QLocale us("en_US"), de("de_DE");
        QCOMPARE(firstWeekdayOf(us), 1);
        QCOMPARE(firstWeekdayOf(de), 2);
        const QStringList usRow = weekdaySymbols(us, firstWeekdayOf(us));
        QCOMPARE(usRow, (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
        const QStringList deRow = weekdaySymbols(de, firstWeekdayOf(de));
        QCOMPARE(deRow.size(), 7);
        QCOMPARE(deRow.first(), de.standaloneDayName(1, QLocale::NarrowFormat)); // Monday
        QCOMPARE(deRow.last(), de.standaloneDayName(7, QLocale::NarrowFormat));  // Sunday
        // First weekday Saturday: the row starts with Saturday.
        QCOMPARE(weekdaySymbols(us, 7).first(), us.standaloneDayName(6, QLocale::NarrowFormat));
    }

    // Blanks are the days from the first weekday up to the 1st. Rows are blanks plus days, rounded
    // up to whole weeks. Jan 2025 starts on a Wednesday, giving 3 blanks Sunday-first and 2
    // Monday-first, and 3 + 31 = 34 fills 5 rows.
    void grids_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("rows");
        // January 2025 begins on a Wednesday.
        QTest::newRow("Wednesday start, en_US") << d(2025, 1, 1) << 1 << 3 << 5;
        QTest::newRow("Wednesday start, de_DE") << d(2025, 1, 1) << 2 << 2 << 5;
        // February 2026: 28 days from a Sunday.
        QTest::newRow("February on the first weekday, en_US") << d(2026, 2, 14) << 1 << 0 << 4;
        // Monday-first, the same February needs 6 blanks, and 6 + 28 = 34 gives 5 rows.
        QTest::newRow("same February, de_DE") << d(2026, 2, 1) << 2 << 6 << 5;
        // February 2021: 28 days from a Monday.
        QTest::newRow("February from Monday, de_DE") << d(2021, 2, 1) << 2 << 0 << 4;
        // March 2025: 31 days from a Saturday; December 2024 from a Sunday.
        QTest::newRow("31 days from the last weekday, en_US") << d(2025, 3, 1) << 1 << 6 << 6;
        // December 2024 starts on a Sunday, the last column in a Monday-first week, so 6 + 31 = 37
        // needs 6 rows.
        QTest::newRow("31 days from the last weekday, de_DE") << d(2024, 12, 1) << 2 << 6 << 6;
        // 1 Feb 2024 was a Thursday: 4 blanks + 29 days = 33, so 5 rows.
        QTest::newRow("leap February") << d(2024, 2, 1) << 1 << 4 << 5;
    }
    void grids()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstWeekday);
        QFETCH(int, blanks);
        QFETCH(int, rows);
        const auto weeks = monthGrid(month, firstWeekday);
        QCOMPARE(int(weeks.size()), rows);
        QCOMPARE(leadingBlanks(weeks), blanks);
        // Every non-empty cell must be the next day after the 1st, so there are no gaps, no
        // repeats and no spill-over from the neighbouring months.
        int days = 0;
        QDate expected(month.year(), month.month(), 1);
        for (const auto &week : weeks) {
            for (const auto &cell : week) {
                if (!cell)
                    continue;
                QCOMPARE(*cell, expected); // in order, none from another month
                expected = expected.addDays(1);
                ++days;
            }
        }
        QCOMPARE(days, month.daysInMonth());
        // The weekday of each day matches its column.
        const int col = columnOf(QDate(month.year(), month.month(), 1), firstWeekday);
        QCOMPARE((col + firstWeekday - 1) % 7 + 1, QDate(month.year(), month.month(), 1).dayOfWeek() % 7 + 1);
    }

    // An invalid `QDate` has no month, so the grid is empty.
    void invalidMonthHasNoGrid() { QVERIFY(monthGrid(QDate(), 1).empty()); }

    // Picking rules, with today fixed at 20 March. A second click before the first one swaps them,
    // and the same day twice makes a one-day range. A third click starts a new range. A day after
    // today is ignored, but today itself is allowed, and a range may cross months.
    void picking_data()
    {
        QTest::addColumn<QList<QDate>>("clicks");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end"); // invalid: none
        const QDate t = d(2025, 3, 20);
        Q_UNUSED(t)
        QTest::newRow("first click") << QList<QDate>{d(2025, 3, 10)} << d(2025, 3, 10) << QDate();
        QTest::newRow("later second") << QList<QDate>{d(2025, 3, 4), d(2025, 3, 10)} << d(2025, 3, 4) << d(2025, 3, 10);
        QTest::newRow("earlier second swaps") << QList<QDate>{d(2025, 3, 10), d(2025, 3, 4)} << d(2025, 3, 4) << d(2025, 3, 10);
        QTest::newRow("same day twice") << QList<QDate>{d(2025, 3, 7), d(2025, 3, 7)} << d(2025, 3, 7) << d(2025, 3, 7);
        QTest::newRow("third click inside starts over")
            << QList<QDate>{d(2025, 3, 4), d(2025, 3, 10), d(2025, 3, 6)} << d(2025, 3, 6) << QDate();
        QTest::newRow("future day ignored") << QList<QDate>{d(2025, 3, 4), d(2025, 3, 21)} << d(2025, 3, 4) << QDate();
        QTest::newRow("today can be picked") << QList<QDate>{d(2025, 3, 20)} << d(2025, 3, 20) << QDate();
        QTest::newRow("across months") << QList<QDate>{d(2025, 3, 2), d(2025, 2, 27)} << d(2025, 2, 27) << d(2025, 3, 2);
    }
    void picking()
    {
        QFETCH(QList<QDate>, clicks);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const QDate today = d(2025, 3, 20);
        // With no initial range, the month shown is today's, 1 March 2025.
        CalendarState s(std::nullopt, today);
        for (const QDate &c : clicks)
            s.pick(c, today);
        QCOMPARE(s.start(), std::optional(start));
        QCOMPARE(s.end(), end.isValid() ? std::optional(end) : std::nullopt);
        // A start alone is already enough to apply; the chosen range then runs from the start to
        // the start.
        QVERIFY(s.canApply());
        QCOMPARE(s.chosen(), std::optional(DayRange(start, end.isValid() ? end : start)));
        QCOMPARE(s.month(), d(2025, 3, 1)); // picking never moves the month
    }

    // Before any pick, the pointer draws nothing. With only a start, the drawn range runs between
    // the start and the hovered day, in date order. A hovered future day draws the start alone.
    // Once both ends are picked, hovering has no effect. `cell`'s second argument is the column:
    // Sunday-first, 5 March (a Wednesday) is column 3.
    void previewFollowsThePointerUntilTheRangeIsComplete()
    {
        const QDate today = d(2025, 3, 20);
        CalendarState s(std::nullopt, today);
        s.enter(d(2025, 3, 5));
        QCOMPARE(s.drawnRange(today), std::nullopt); // nothing picked: nothing drawn
        s.pick(d(2025, 3, 10), today);
        s.enter(d(2025, 3, 5));
        QCOMPARE(s.drawnRange(today), std::optional(DayRange{d(2025, 3, 5), d(2025, 3, 10)}));
        QVERIFY(s.cell(d(2025, 3, 5), 3, today).rangeEnd);
        QVERIFY(s.cell(d(2025, 3, 7), 5, today).inRange);
        s.enter(d(2025, 3, 15));
        QCOMPARE(s.drawnRange(today), std::optional(DayRange{d(2025, 3, 10), d(2025, 3, 15)}));
        // A future day under the pointer: the first day alone.
        s.enter(d(2025, 3, 25));
        QCOMPARE(s.drawnRange(today), std::optional(DayRange{d(2025, 3, 10), d(2025, 3, 10)}));
        QVERIFY(!s.cell(d(2025, 3, 10), 1, today).band); // one day: no band
        // The next cell's enter before this cell's leave keeps the next cell.
        s.enter(d(2025, 3, 12));
        s.enter(d(2025, 3, 13));
        s.leave(d(2025, 3, 12));
        QCOMPARE(s.hover(), std::optional(d(2025, 3, 13)));
        s.leave(d(2025, 3, 13));
        QCOMPARE(s.hover(), std::nullopt);
        // Complete: the pointer no longer matters.
        s.pick(d(2025, 3, 14), today);
        s.enter(d(2025, 3, 2));
        QCOMPARE(s.drawnRange(today), std::optional(DayRange{d(2025, 3, 10), d(2025, 3, 14)}));
    }

    // `today` marks the current date and `future` marks any later day. Picking today also sets
    // `rangeEnd` on the same cell.
    void cellStates()
    {
        const QDate today = d(2025, 3, 20);
        CalendarState s(std::nullopt, today);
        QVERIFY(s.cell(today, 4, today).today);
        QVERIFY(!s.cell(today, 4, today).future);
        QVERIFY(s.cell(d(2025, 3, 21), 5, today).future);
        s.pick(today, today);
        const DayCellState c = s.cell(today, 4, today);
        QVERIFY(c.today && c.rangeEnd); // the filled circle replaces the ring
    }

    // Widths are 33 on the range's first and last day and 36 elsewhere. The end days anchor toward
    // the inside of the range: the first day is trailing-aligned and the last day leading-aligned.
    // A radius of 15 rounds the band wherever it breaks: at the range ends, at row ends (columns 0
    // and 6), and at a month's first and last day even mid-week. For example, Mon 31 March in
    // column 1 gets a trailing radius.
    void bandCorners_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("lo");
        QTest::addColumn<QDate>("hi");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<double>("leading");
        QTest::addColumn<double>("trailing");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("align");
        const int centre = int(BandAlign::centre), lead = int(BandAlign::leading), trail = int(BandAlign::trailing);
        // 2025-03-28 (Fri) to 2025-04-03 (Thu), Sunday-first weeks.
        const QDate lo = d(2025, 3, 28), hi = d(2025, 4, 3);
        QTest::newRow("first day") << lo << lo << hi << 1 << 15.0 << 0.0 << 33.0 << trail;
        QTest::newRow("Saturday, column 6") << d(2025, 3, 29) << lo << hi << 1 << 0.0 << 15.0 << 36.0 << centre;
        QTest::newRow("Sunday, column 0") << d(2025, 3, 30) << lo << hi << 1 << 15.0 << 0.0 << 36.0 << centre;
        QTest::newRow("month's last day, column 1") << d(2025, 3, 31) << lo << hi << 1 << 0.0 << 15.0 << 36.0 << centre;
        QTest::newRow("month's first day, column 2") << d(2025, 4, 1) << lo << hi << 1 << 15.0 << 0.0 << 36.0 << centre;
        QTest::newRow("middle day") << d(2025, 4, 2) << lo << hi << 1 << 0.0 << 0.0 << 36.0 << centre;
        QTest::newRow("last day") << hi << lo << hi << 1 << 0.0 << 15.0 << 33.0 << lead;
        // Monday-first weeks move the row ends: Sunday is column 6 now.
        QTest::newRow("Sunday, column 6, de_DE") << d(2025, 3, 30) << lo << hi << 2 << 0.0 << 15.0 << 36.0 << centre;
        // Tue 31 Dec 2024 is column 2, yet its trailing radius comes from the month ending, the
        // same as any other month's last day.
        QTest::newRow("last day of a year") << d(2024, 12, 31) << d(2024, 12, 30) << d(2025, 1, 2) << 1 << 0.0 << 15.0 << 36.0 << centre;
    }
    void bandCorners()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, lo);
        QFETCH(QDate, hi);
        QFETCH(int, firstWeekday);
        QFETCH(double, leading);
        QFETCH(double, trailing);
        QFETCH(double, width);
        QFETCH(int, align);
        // The column comes from the day's own month grid, matching where the cell is drawn.
        const BandShape b = bandShape(day, columnOf(day, firstWeekday), lo, hi);
        QCOMPARE(b.leadingRadius, leading);
        QCOMPARE(b.trailingRadius, trailing);
        QCOMPARE(b.width, width);
        QCOMPARE(int(b.align), align);
    }

    // While today's month is shown, next is disabled. `shift` counts months across years: Feb 2025
    // − 13 gives Jan 2024, and + 14 brings it back to Mar 2025. Navigation leaves the selection
    // alone.
    void monthNavigation()
    {
        const QDate today = d(2025, 3, 20);
        CalendarState s(std::nullopt, today);
        QCOMPARE(s.month(), d(2025, 3, 1));
        QVERIFY(!s.nextEnabled(today));
        s.pick(d(2025, 3, 2), today);
        s.shift(-1);
        QCOMPARE(s.month(), d(2025, 2, 1));
        QVERIFY(s.nextEnabled(today));
        s.shift(-13);
        QCOMPARE(s.month(), d(2024, 1, 1));
        s.shift(14);
        QCOMPARE(s.month(), d(2025, 3, 1));
        QCOMPARE(s.start(), std::optional(d(2025, 3, 2))); // the selection stays
    }

    // The calendar opens on the month of the range's end. A range given in reverse (2 April, 1
    // April) is stored in order, so it starts on 1 April. It opens on April, past today's month,
    // with next disabled. With no range, there is nothing to apply.
    void opensOnTheInitialRangesLastMonth()
    {
        const QDate today = d(2025, 3, 20);
        CalendarState s(DayRange{d(2025, 1, 28), d(2025, 2, 3)}, today);
        QCOMPARE(s.month(), d(2025, 2, 1));
        QCOMPARE(s.start(), std::optional(d(2025, 1, 28)));
        QCOMPARE(s.end(), std::optional(d(2025, 2, 3)));
        // A range ending after this month opens there, with next disabled.
        CalendarState later(DayRange{d(2025, 4, 2), d(2025, 4, 1)}, today);
        QCOMPARE(later.month(), d(2025, 4, 1));
        QCOMPARE(later.start(), std::optional(d(2025, 4, 1)));
        QVERIFY(!later.nextEnabled(today));
        CalendarState none(std::nullopt, today);
        QVERIFY(!none.canApply());
        QCOMPARE(none.chosen(), std::nullopt);
    }
};

QTEST_MAIN(CalendarTest)
#include "calendar_test.moc"

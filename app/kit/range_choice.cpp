/*
 * Implements the range picker's state and the calendar model that edits it. RangeChoice holds the
 * preset options, the selected preset and an optional custom DayRange; its setters emit changed
 * only when a value differs, while choosePreset and apply also emit selectionEdited or
 * customEdited so the caller's stored values follow user clicks but not outside writes.
 * RangeCalendarModel keeps a CalendarState that reset seeds from the picker's custom range. Each
 * pick, hover, month shift, today or locale change goes through rebuild, which refreshes the cells
 * and emits changed. apply hands the state's chosen range back to the picker, which closes its
 * calendar.
 */
#include "app/kit/range_choice.h"

#include "app/kit/icu_dates.h"

namespace vesh::kit {

QString dayCountText(const DayRange &range)
{
    const int days = range.dayCount();
    // Two separate literals keep the singular its own translatable string; dayCount is at least 1.
    return days == 1 ? QObject::tr("1 day") : QObject::tr("%1 days").arg(days);
}

// RangeChoice

void RangeChoice::setOptions(const QVariantList &options)
{
    if (options == options_)
        return;
    options_ = options;
    emit changed();
}

void RangeChoice::setSelection(const QVariant &selection)
{
    if (selection == selection_)
        return;
    selection_ = selection;
    emit changed();
}

QString RangeChoice::customLabel() const
{
    // The year decision uses this picker's today, so a pinned date gives a stable label.
    return custom_ ? rangeLabel(*custom_, today(), currentLocaleId()) : QString();
}

QDate RangeChoice::today() const
{
    return today_.isValid() ? today_ : QDate::currentDate();
}

void RangeChoice::setToday(QDate today)
{
    if (today == today_)
        return;
    today_ = today;
    emit changed();
}

void RangeChoice::setPicking(bool picking)
{
    if (picking == picking_)
        return;
    picking_ = picking;
    emit changed();
}

int RangeChoice::selectedSegment() const
{
    // A custom range outranks any preset and takes the slot one past the last preset: with three
    // options it is 3.
    if (custom_)
        return int(options_.size());
    // indexOf gives -1 when the selection matches no option, so no segment is highlighted.
    return int(options_.indexOf(selection_));
}

void RangeChoice::choosePreset(int index)
{
    // An index outside the options is ignored, with no signal.
    if (index < 0 || index >= options_.size())
        return;
    const bool hadCustom = custom_.has_value();
    custom_.reset();
    const QVariant option = options_[index];
    const bool moved = option != selection_;
    selection_ = option;
    // changed goes out before the edit signals, so the caller's handlers see the new state.
    // Clicking the already selected preset while a custom range is shown emits changed and
    // customEdited but not selectionEdited.
    emit changed();
    if (hadCustom)
        emit customEdited();
    if (moved)
        emit selectionEdited(selection_);
}

void RangeChoice::apply(const DayRange &range)
{
    // Setting both fields before one changed lets QML see the range and the closed calendar
    // together.
    custom_ = range;
    picking_ = false;
    emit changed();
    emit customEdited();
}

void RangeChoice::setCustom(QDate start, QDate end)
{
    std::optional<DayRange> next;
    // Either invalid date clears the range; DayRange orders the two dates. No customEdited is
    // sent, since the value came from the caller.
    if (start.isValid() && end.isValid())
        next = DayRange(start, end);
    if (next == custom_)
        return;
    custom_ = next;
    emit changed();
}

// RangeCalendarModel

void RangeCalendarModel::setChoice(RangeChoice *choice)
{
    if (choice == choice_)
        return;
    choice_ = choice;
    emit changed();
}

QDate RangeCalendarModel::today() const
{
    return today_.isValid() ? today_ : QDate::currentDate();
}

void RangeCalendarModel::setToday(QDate today)
{
    if (today == today_)
        return;
    today_ = today;
    rebuild();
}

void RangeCalendarModel::setLocaleName(const QString &name)
{
    if (name == localeName_)
        return;
    localeName_ = name;
    rebuild();
}

QLocale RangeCalendarModel::locale() const
{
    return localeName_.isEmpty() ? QLocale() : QLocale(localeName_);
}

void RangeCalendarModel::reset()
{
    // Without a picker the state starts with no range.
    state_ = CalendarState(choice_ ? choice_->custom() : std::nullopt, today());
    rebuild();
}

void RangeCalendarModel::rebuild()
{
    const int first = firstWeekdayOf(locale());
    // The month grid is only rebuilt when the shown month or the locale's first weekday moves, so
    // hovering rebuilds only the cells.
    if (weeksMonth_ != state_.month() || weeksFirstDay_ != first) {
        weeks_ = monthGrid(state_.month(), first);
        weeksMonth_ = state_.month();
        weeksFirstDay_ = first;
    }
    cells_ = computeCells();
    emit changed();
}

QString RangeCalendarModel::title() const
{
    return formatDay(state_.month(), "yMMMM", locale().name());
}

QStringList RangeCalendarModel::weekdays() const
{
    return weekdaySymbols(locale(), firstWeekdayOf(locale()));
}

QVariantList RangeCalendarModel::computeCells() const
{
    QVariantList out;
    const QDate now = today();
    for (const CalendarWeek &week : weeks_) {
        for (int c = 0; c < 7; ++c) {
            CalendarCell cell;
            cell.column = c;
            // Slots outside the month hold no date and stay blank with day 0.
            if (const auto &date = week[size_t(c)]) {
                const DayCellState s = state_.cell(*date, c, now);
                cell.blank = false;
                cell.day = date->day();
                cell.rangeEnd = s.rangeEnd;
                cell.inRange = s.inRange;
                cell.future = s.future;
                cell.today = s.today;
                if (s.band) {
                    cell.band = true;
                    cell.bandLeading = s.band->leadingRadius;
                    cell.bandTrailing = s.band->trailingRadius;
                    cell.bandWidth = s.band->width;
                    cell.bandAlign = s.band->align == BandAlign::leading    ? -1
                                   : s.band->align == BandAlign::trailing ? 1
                                                                          : 0;
                }
            }
            out.append(QVariant::fromValue(cell));
        }
    }
    return out;
}

QString RangeCalendarModel::rangeLabel() const
{
    const auto r = state_.chosen();
    return r ? kit::rangeLabel(*r, today(), locale().name()) : QString();
}

QString RangeCalendarModel::detail() const
{
    if (!state_.start())
        return tr("Pick the first day");
    if (!state_.end())
        return tr("Now pick the last day");
    return dayCountText(DayRange(*state_.start(), *state_.end()));
}

std::optional<QDate> RangeCalendarModel::dateAt(int cell) const
{
    // Cells are numbered row by row across the weeks: cell 9 is week 1, column 2. An out-of-range
    // index or blank slot yields no date.
    if (cell < 0 || size_t(cell) >= weeks_.size() * 7)
        return std::nullopt;
    return weeks_[size_t(cell) / 7][size_t(cell) % 7];
}

void RangeCalendarModel::pick(int cell)
{
    // Clicks on blank cells change nothing and skip the rebuild.
    if (const auto d = dateAt(cell)) {
        state_.pick(*d, today());
        rebuild();
    }
}

void RangeCalendarModel::enter(int cell)
{
    if (const auto d = dateAt(cell)) {
        state_.enter(*d);
        rebuild();
    }
}

void RangeCalendarModel::leave(int cell)
{
    if (const auto d = dateAt(cell)) {
        state_.leave(*d);
        rebuild();
    }
}

void RangeCalendarModel::shift(int months)
{
    state_.shift(months);
    rebuild();
}

void RangeCalendarModel::apply()
{
    const auto r = state_.chosen();
    // Nothing happens while no range is chosen or no picker is set.
    if (r && choice_)
        choice_->apply(*r);
}

void RangeCalendarModel::cancel()
{
    if (choice_)
        choice_->cancel();
}

} // namespace vesh::kit

// The range picker's state and the range calendar's QML model. The picker
// holds the preset selection and the optional custom range (the caller's
// values, bound both ways) and whether its calendar is open.
#pragma once

#include <QDate>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/kit/calendar_grid.h"

namespace vesh::kit {

// "1 day" or "<n> days".
QString dayCountText(const DayRange &range);

class RangeChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY changed)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY changed)
    Q_PROPERTY(bool hasCustom READ hasCustom NOTIFY changed)
    Q_PROPERTY(QDate customStart READ customStart NOTIFY changed)
    Q_PROPERTY(QDate customEnd READ customEnd NOTIFY changed)
    Q_PROPERTY(QString customLabel READ customLabel NOTIFY changed)
    Q_PROPERTY(bool picking READ picking WRITE setPicking NOTIFY changed)
    // Today, for the label's year; the current date when not set (tests and
    // the gallery pin it).
    Q_PROPERTY(QDate today READ today WRITE setToday NOTIFY changed)
    // Index of the highlighted segment: a preset, options.length for the
    // calendar, -1 for none.
    Q_PROPERTY(int selectedSegment READ selectedSegment NOTIFY changed)
public:
    using QObject::QObject;

    QVariantList options() const { return options_; }
    void setOptions(const QVariantList &options);
    QVariant selection() const { return selection_; }
    void setSelection(const QVariant &selection);
    bool hasCustom() const { return custom_.has_value(); }
    QDate customStart() const { return custom_ ? custom_->start : QDate(); }
    QDate customEnd() const { return custom_ ? custom_->end : QDate(); }
    QString customLabel() const;
    bool picking() const { return picking_; }
    void setPicking(bool picking);
    QDate today() const;
    void setToday(QDate today);
    int selectedSegment() const;

    // A preset click: the custom range goes, the preset is selected.
    Q_INVOKABLE void choosePreset(int index);
    Q_INVOKABLE void openCalendar() { setPicking(true); }
    void apply(const DayRange &range);
    Q_INVOKABLE void cancel() { setPicking(false); }
    // Sets the custom range from outside (the caller's stored value); an
    // invalid date clears it.
    Q_INVOKABLE void setCustom(QDate start, QDate end);

    std::optional<DayRange> custom() const { return custom_; }

signals:
    void changed();
    // The caller's bindings: written on a preset click and on Apply.
    void selectionEdited(const QVariant &selection);
    void customEdited();

private:
    QVariantList options_;
    QVariant selection_;
    std::optional<DayRange> custom_;
    bool picking_ = false;
    QDate today_;
};

// One cell of the calendar grid, for QML.
struct CalendarCell {
    Q_GADGET
    QML_VALUE_TYPE(calendarCell)
    Q_PROPERTY(bool blank MEMBER blank CONSTANT)
    Q_PROPERTY(int day MEMBER day CONSTANT)
    Q_PROPERTY(int column MEMBER column CONSTANT)
    Q_PROPERTY(bool rangeEnd MEMBER rangeEnd CONSTANT)
    Q_PROPERTY(bool inRange MEMBER inRange CONSTANT)
    Q_PROPERTY(bool future MEMBER future CONSTANT)
    Q_PROPERTY(bool today MEMBER today CONSTANT)
    Q_PROPERTY(bool band MEMBER band CONSTANT)
    Q_PROPERTY(double bandLeading MEMBER bandLeading CONSTANT)
    Q_PROPERTY(double bandTrailing MEMBER bandTrailing CONSTANT)
    Q_PROPERTY(double bandWidth MEMBER bandWidth CONSTANT)
    // -1 leading, 0 centre, 1 trailing.
    Q_PROPERTY(int bandAlign MEMBER bandAlign CONSTANT)
public:
    bool blank = true;
    int day = 0;
    int column = 0;
    bool rangeEnd = false, inRange = false, future = false, today = false, band = false;
    double bandLeading = 0, bandTrailing = 0, bandWidth = 0;
    int bandAlign = 0;
};

class RangeCalendarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The picker whose custom range opens the calendar and receives Apply.
    Q_PROPERTY(vesh::kit::RangeChoice *choice READ choice WRITE setChoice NOTIFY changed)
    // Today; the current date when not set (tests and the gallery pin it).
    Q_PROPERTY(QDate today READ today WRITE setToday NOTIFY changed)
    // A locale name ("en_US"); the user's locale when empty.
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList weekdays READ weekdays NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(bool hasStart READ hasStart NOTIFY changed)
    Q_PROPERTY(bool canApply READ hasStart NOTIFY changed)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY changed)
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)

public:
    using QObject::QObject;

    RangeChoice *choice() const { return choice_; }
    void setChoice(RangeChoice *choice);
    QDate today() const;
    void setToday(QDate today);
    QString localeName() const { return localeName_; }
    void setLocaleName(const QString &name);

    QString title() const;
    QStringList weekdays() const;
    QVariantList cells() const { return cells_; }
    bool hasStart() const { return state_.canApply(); }
    bool nextEnabled() const { return state_.nextEnabled(today()); }
    QString rangeLabel() const;
    QString detail() const;

    Q_INVOKABLE void pick(int cell);
    Q_INVOKABLE void enter(int cell);
    Q_INVOKABLE void leave(int cell);
    Q_INVOKABLE void shift(int months);
    // Hands the chosen range to the picker; nothing while no day is picked.
    Q_INVOKABLE void apply();
    Q_INVOKABLE void cancel();
    // Starts afresh from the picker's custom range (each time it opens).
    Q_INVOKABLE void reset();

    void classBegin() override {}
    void componentComplete() override { reset(); }

    const CalendarState &state() const { return state_; }

signals:
    void changed();

private:
    QLocale locale() const;
    std::optional<QDate> dateAt(int cell) const;
    void rebuild();
    QVariantList computeCells() const;

    RangeChoice *choice_ = nullptr;
    QDate today_;
    QString localeName_;
    CalendarState state_{std::nullopt, QDate::currentDate()};
    std::vector<CalendarWeek> weeks_;
    QVariantList cells_;
    QDate weeksMonth_;
    int weeksFirstDay_ = 0;
};

} // namespace vesh::kit

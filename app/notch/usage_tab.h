// The notch's usage tab as values: what is left of each limit window, the
// month's figures and the per-day meter. The view binds these; the rules live
// here so they can be checked without a window.
#pragma once

#include "app/model/usage_records.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vesh::notch {

// Percent of a window left at `nowMs`: 100 without a window or once its reset
// time has come. Not clamped: more than 100 used reads below zero.
double percentLeft(const std::optional<app::LimitWindow>& window, qint64 nowMs);
// The bar's filled share, 0 to 1.
double barFraction(double left);
// Red below 10 left, amber below 25, else the notch's green.
QColor barColor(double left);
// "—" without a reset still to come, else resetDate of it.
QString resetText(const std::optional<app::LimitWindow>& window, qint64 nowMs, const QString& locale);
// Abbreviated month, day, hour and minutes in the locale ("Dec 12, 3:45 PM").
QString resetDate(qint64 ms, const QString& locale);

struct LimitRowLook {
  Q_GADGET
  QML_VALUE_TYPE(limitRowLook)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(double left MEMBER left CONSTANT)
  Q_PROPERTY(double fraction MEMBER fraction CONSTANT)
  Q_PROPERTY(QColor color MEMBER color CONSTANT)
  Q_PROPERTY(QString leftText MEMBER leftText CONSTANT)
  Q_PROPERTY(QString resetText MEMBER resetText CONSTANT)
 public:
  QString label;
  double left = 100;
  double fraction = 1;
  QColor color;
  QString leftText;   // "75% left"
  QString resetText;  // "—" or the reset time
  bool operator==(const LimitRowLook&) const = default;
};

LimitRowLook limitRow(const QString& label, const std::optional<app::LimitWindow>& window, qint64 nowMs,
                      const QString& locale);

// One column of the month meter.
struct MeterDay {
  Q_GADGET
  QML_VALUE_TYPE(meterDay)
  Q_PROPERTY(int day MEMBER day CONSTANT)
  Q_PROPERTY(int level MEMBER level CONSTANT)
  Q_PROPERTY(bool future MEMBER future CONSTANT)
  Q_PROPERTY(bool today MEMBER today CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
 public:
  int day = 1;
  quint64 tokens = 0;
  int level = 0;  // lit cells, 0 to kMeterCells
  bool future = false;
  bool today = false;
  QString tooltip;  // "Mar 5 · 12k tokens"; a future day has no count
  bool operator==(const MeterDay&) const = default;
};

inline constexpr int kMeterCells = 6;

// One column per day of the month (at least one), from the report's days of
// today's month; keys of other months are ignored, equal keys add up.
QList<MeterDay> monthMeter(const QList<app::DayUsage>& days, int daysInMonth, QDate today, const QString& locale);
// Cell `index` (0 at the bottom) of a column.
QColor meterCellColor(int index, int level, bool today, bool future, bool lit);

// "a/b".
QString activeDaysText(quint32 activeDays, quint32 daysInMonth);

// The tab's texts and looks for the latest report (null: none yet).
class UsageTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant report READ report WRITE setReport NOTIFY reportChanged)
  Q_PROPERTY(QVariantList claudeRows READ claudeRows NOTIFY changed)  // LimitRowLook: 5 hours, 7 days
  Q_PROPERTY(bool hasCodex READ hasCodex NOTIFY changed)
  Q_PROPERTY(QVariantList codexRows READ codexRows NOTIFY changed)
  Q_PROPERTY(QString tokensText READ tokensText NOTIFY changed)
  Q_PROPERTY(QString costText READ costText NOTIFY changed)
  Q_PROPERTY(QString forecastText READ forecastText NOTIFY changed)
  Q_PROPERTY(QString activeDaysText READ activeDaysText NOTIFY changed)
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)  // "December 2026"
  Q_PROPERTY(QVariantList meter READ meter NOTIFY changed)        // MeterDay

 public:
  explicit UsageTabModel(QObject* parent = nullptr);

  QVariant report() const { return report_; }
  void setReport(const QVariant& report);

  QVariantList claudeRows() const { return claudeRows_; }
  bool hasCodex() const { return !codexRows_.isEmpty(); }
  QVariantList codexRows() const { return codexRows_; }
  QString tokensText() const { return tokensText_; }
  QString costText() const { return costText_; }
  QString forecastText() const { return forecastText_; }
  QString activeDaysText() const { return activeDaysText_; }
  QString monthTitle() const { return monthTitle_; }
  QVariantList meter() const { return meter_; }

  // Computes everything again against the clock.
  Q_INVOKABLE void redraw();
  Q_INVOKABLE QColor cellColor(int index, int level, bool today, bool future, bool lit) const {
    return meterCellColor(index, level, today, future, lit);
  }

  // Seams for tests: the clock and the locale (an ICU locale id).
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  void setLocale(const QString& locale) { locale_ = locale; }

 signals:
  void reportChanged();
  void changed();

 private:
  QVariant report_;
  std::function<QDateTime()> clock_;
  QString locale_;
  QVariantList claudeRows_;
  QVariantList codexRows_;
  QString tokensText_;
  QString costText_;
  QString forecastText_;
  QString activeDaysText_;
  QString monthTitle_;
  QVariantList meter_;
};

}  // namespace vesh::notch

Q_DECLARE_METATYPE(vesh::notch::LimitRowLook)
Q_DECLARE_METATYPE(vesh::notch::MeterDay)

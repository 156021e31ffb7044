/*
 * Turns a usage report held in a QVariant into the values the usage tab binds: a LimitRowLook per
 * limit window, the month's formatted figures and a MeterDay per day of the month.
 * UsageTabModel::redraw reads the clock and locale once, unpacks the report with valueOf, and
 * rebuilds every cached list and text through percentLeft, limitRow, monthMeter and activeDaysText
 * before emitting changed. setReport stores the report and redraws, so getters only return cached
 * results. Without a report, both Claude rows read 100 left, no Codex rows exist and the meter
 * spans 30 empty days.
 */
#include "app/notch/usage_tab.h"

#include "app/kit/format.h"
#include "app/kit/icu_dates.h"
#include "app/kit/ranges.h"
#include "app/kit/theme.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace vesh::notch {
namespace {

// Month length the meter uses while no report gives one.
constexpr int kDaysWithoutReport = 30;

// The meter's own green, also the cat's.
const QColor kMeterGreen(61, 220, 132);

// A window without a reset time never counts as reset, so its reported usage keeps applying.
bool resetHasCome(const app::LimitWindow& window, qint64 nowMs) {
  return window.resetsAtMs && nowMs >= *window.resetsAtMs;
}

template <typename T>
std::optional<T> valueOf(const QVariant& v) {
  // Only an exact type match unpacks; a QVariant holding another type or nothing yields nullopt
  // rather than a converted value.
  if (v.metaType() != QMetaType::fromType<T>()) return std::nullopt;
  return v.value<T>();
}

QVariantList rowValues(const std::optional<app::LimitWindow>& fiveHour, const std::optional<app::LimitWindow>& weekly,
                       qint64 nowMs, const QString& locale) {
  // This order fixes the view's rows: five-hour first, weekly second.
  return {QVariant::fromValue(limitRow(QStringLiteral("5 hours"), fiveHour, nowMs, locale)),
          QVariant::fromValue(limitRow(QStringLiteral("7 days"), weekly, nowMs, locale))};
}

}  // namespace

double percentLeft(const std::optional<app::LimitWindow>& window, qint64 nowMs) {
  // A missing window and one past its reset both read as untouched.
  if (!window || resetHasCome(*window, nowMs)) return 100;
  return 100 - window->usedPercent;
}

// For example, 75 left gives 0.75 and -30 left clamps to 0.
double barFraction(double left) { return std::clamp(left / 100, 0.0, 1.0); }

QColor barColor(double left) {
  const kit::Theme* theme = kit::Theme::instance();
  // The bounds are strict: exactly 10 left is amber and exactly 25 is green.
  if (left < 10) return theme->red;
  if (left < 25) return theme->amber;
  return theme->notchGreen;
}

QString resetDate(qint64 ms, const QString& locale) { return kit::formatInstant(ms, "MMMdjmm", locale); }

QString resetText(const std::optional<app::LimitWindow>& window, qint64 nowMs, const QString& locale) {
  // A window with usage but no reset time still shows the dash.
  if (!window || !window->resetsAtMs || resetHasCome(*window, nowMs)) return QStringLiteral("—");
  return resetDate(*window->resetsAtMs, locale);
}

LimitRowLook limitRow(const QString& label, const std::optional<app::LimitWindow>& window, qint64 nowMs,
                      const QString& locale) {
  // One value feeds the fraction, color and text, so the four fields always agree.
  const double left = percentLeft(window, nowMs);
  return {label,
          left,
          barFraction(left),
          barColor(left),
          kit::format::percent(left, 0) + QStringLiteral(" left"),
          resetText(window, nowMs, locale)};
}

QList<MeterDay> monthMeter(const QList<app::DayUsage>& days, int daysInMonth, QDate today, const QString& locale) {
  // The report's keys are ISO dates whatever the user's locale, so the month
  // is matched in that form too.
  const QString prefix = kit::dayKey(today).left(8);
  // Keyed by day of month; repeated keys for one day add up here.
  QMap<int, quint64> totals;
  for (const app::DayUsage& entry : days) {
    // Under prefix "2026-03-", the key "2026-03-05" passes and its last two characters give day 5.
    if (!entry.day.startsWith(prefix) || entry.day.size() < 2) continue;
    bool ok = false;
    const int day = entry.day.right(2).toInt(&ok, 10);
    if (!ok) continue;
    totals[day] += entry.claudeTokens + entry.codexTokens;
  }
  // Starting at 1 keeps the division below from dividing by zero when every total is zero.
  quint64 peak = 1;
  for (quint64 total : totals) peak = std::max(peak, total);

  // Abbreviated month name of today's month, reused in every tooltip.
  const QString month = kit::formatDay(QDate(today.year(), today.month(), 1), "MMM", locale);
  QList<MeterDay> columns;
  // A zero or negative month length still yields one column.
  const int count = std::max(daysInMonth, 1);
  columns.reserve(count);
  for (int d = 1; d <= count; ++d) {
    MeterDay column;
    column.day = d;
    column.tokens = totals.value(d);
    // Levels scale to the busiest day and round up, so any used day lights at least one cell: with
    // peak 1200, 100 tokens give ceil(0.5) = 1, 700 give ceil(3.5) = 4, and 1200 give 6.
    column.level = column.tokens == 0
                       ? 0
                       : std::max(1, int(std::ceil(double(column.tokens) / double(peak) * kMeterCells)));
    // Only day numbers are compared, so later days of the month are future and the rest are not.
    column.future = today.day() < d;
    column.today = today.day() == d;
    column.tooltip = month + u' ' + QString::number(d);
    // Future days show no count, so their zero never reads as a measured day.
    if (!column.future) column.tooltip += QStringLiteral(" · ") + kit::format::tokens(column.tokens) + " tokens";
    columns.append(column);
  }
  return columns;
}

QColor meterCellColor(int index, int level, bool today, bool future, bool lit) {
  // Opacity rises with the cell index: a past day's cells run from 0.42 at index 0 to 0.78 at
  // index 5, today's from 0.75 to 1.0.
  if (lit && index < level) {
    const double base = today ? 0.75 : 0.42;
    const double step = today ? 0.25 : 0.36;
    QColor c = kMeterGreen;
    c.setAlphaF(float(base + index / 5.0 * step));
    return c;
  }
  // Unlit cells are faint white, fainter still for days to come.
  return QColor::fromRgbF(1, 1, 1, future ? 0.035f : 0.08f);
}

QString activeDaysText(quint32 activeDays, quint32 daysInMonth) {
  return QString::number(activeDays) + u'/' + QString::number(daysInMonth);
}

// Draws once at construction so every property holds a value before any report arrives; the clock
// can be replaced later with setClock.
UsageTabModel::UsageTabModel(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTime(); }) {
  redraw();
}

void UsageTabModel::setReport(const QVariant& report) {
  // Reports are not comparable; every new one draws again.
  report_ = report;
  emit reportChanged();
  redraw();
}

void UsageTabModel::redraw() {
  // The clock is read once, so all values in one redraw share the same instant.
  const QDateTime now = clock_();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  // An empty locale_ falls back to the current locale on every redraw.
  const QString locale = locale_.isEmpty() ? kit::currentLocaleId() : locale_;
  const auto report = valueOf<app::UsageReport>(report_);

  if (report) {
    claudeRows_ = rowValues(report->claudeFiveHour, report->claudeWeekly, nowMs, locale);
    const auto codex = valueOf<app::CodexLimits>(report->codex);
    // An empty list here is what makes hasCodex false.
    codexRows_ = codex ? rowValues(codex->fiveHour, codex->weekly, nowMs, locale) : QVariantList();
  } else {
    claudeRows_ = rowValues(std::nullopt, std::nullopt, nowMs, locale);
    codexRows_.clear();
  }

  app::MonthSummary month;
  month.daysInMonth = kDaysWithoutReport;
  // A report replaces the whole summary, its own daysInMonth included.
  if (report) month = report->month;
  tokensText_ = kit::format::tokens(month.tokens);
  costText_ = kit::format::usd(month.costUsd);
  forecastText_ = kit::format::usd(month.forecastUsd);
  activeDaysText_ = vesh::notch::activeDaysText(month.activeDays, month.daysInMonth);
  // The title follows the clock's date, not the report.
  monthTitle_ = kit::formatDay(now.date(), "yMMMM", locale);

  QList<app::DayUsage> days;
  if (report)
    for (const QVariant& day : report->days)
      if (auto d = valueOf<app::DayUsage>(day)) days.append(*d);
  meter_.clear();
  for (const MeterDay& column : monthMeter(days, int(month.daysInMonth), now.date(), locale))
    meter_.append(QVariant::fromValue(column));
  // One signal covers every derived property.
  emit changed();
}

}  // namespace vesh::notch

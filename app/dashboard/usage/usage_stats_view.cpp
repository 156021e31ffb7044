/*
 * Publishes the usage page's figures to QML as plain lists and numbers. setApp connects the report
 * and period change signals to recompute. recompute copies the report's days into a snapshot,
 * computes UsageStats over it, flattens the result into the property lists and emits one changed
 * signal. The tip methods read the stats and clock kept from the last recompute, so their indexes
 * line up with the chart points.
 */
#include "app/dashboard/usage/usage_stats_view.h"

#include "app/dashboard/usage/usage_cards.h"
#include "app/kit/icu_dates.h"
#include "app/model/app_model.h"

namespace vesh::dashboard {

namespace {

QVariantMap point(const QDateTime& date, double value) {
  return {{QStringLiteral("date"), date}, {QStringLiteral("value"), value}};
}

QVariantList points(const std::vector<ChartPoint>& list) {
  QVariantList out;
  out.reserve(qsizetype(list.size()));
  for (const auto& p : list) out.append(point(p.date, p.value));
  return out;
}

QVariantMap tipValue(const Tip& tip) {
  QVariantList rows;
  for (const auto& [label, value] : tip.rows)
    rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
  return {{QStringLiteral("title"), tip.title}, {QStringLiteral("rows"), rows}};
}

}  // namespace

// Computing at once gives QML no-report figures, with the six-month range and flat points, before
// any app is set.
UsageFigures::UsageFigures(QObject* parent) : QObject(parent) { recompute(); }

void UsageFigures::setApp(app::AppModel* app) {
  if (app_ == app) return;
  // Connections to the previous app are dropped first so its signals no longer trigger a
  // recompute.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  app_ = app;
  if (app_) {
    connections_ << connect(&app_->usage(), &app::UsageStore::reportChanged, this, &UsageFigures::recompute)
                 << connect(app_, &app::AppModel::usageRangeChanged, this, &UsageFigures::recompute)
                 << connect(app_, &app::AppModel::usageCustomChanged, this, &UsageFigures::recompute);
  }
  emit appChanged();
  recompute();
}

void UsageFigures::recompute() {
  // The clock is read once per recompute so stats, labels and later tips all use the same `now`.
  now_ = QDateTime::currentDateTime();
  const QString locale = kit::currentLocaleId();
  const VeshUsageReport* report = nullptr;
  auto range = kit::UsageRange::sixMonths;
  std::optional<kit::DayRange> custom;
  if (app_) {
    if (const auto& r = app_->usage().report()) {
      // The figures point into their own copy of the days, which a new
      // report cannot pull away from under them.
      snapshot_.days = r->days;
      snapshot_.month = r->month;
      report = &snapshot_;
    }
    // A range name that does not parse falls back to six months.
    range = kit::usageRangeFromName(app_->usageRange()).value_or(kit::UsageRange::sixMonths);
    if (const auto& c = app_->usageCustom()) custom = kit::DayRange(c->first, c->second);
  }
  hasReport_ = report != nullptr;
  stats_ = UsageStats::compute(report, range, custom, now_, locale);

  peakLabel_ = stats_.peak ? kit::dayLabel(QString::fromStdString(stats_.peak->day), locale) : QString();
  spendPoints_.clear();
  peakPoints_.clear();
  ratePoints_.clear();
  tokenPoints_.clear();
  bucketLabels_.clear();
  peakLabels_.clear();
  for (const auto& b : stats_.buckets) {
    spendPoints_.append(point(b.date, b.spend));
    peakPoints_.append(point(b.date, b.peak ? b.peak->cost_usd : 0.0));
    // Rates are stored as fractions and charted as percents.
    ratePoints_.append(point(b.date, b.rate * 100.0));
    tokenPoints_.append(point(b.date, b.tokens));
    bucketLabels_.append(b.label);
    peakLabels_.append(b.peak ? kit::dayLabel(QString::fromStdString(b.peak->day), locale) : QString());
  }
  // The whole current window is labelled as one bucket, so the label is empty when the window has
  // no days.
  periodLabel_ = bucketLabel(stats_.current, now_, locale);
  growthPoints_ = points(runningSpend(stats_.current, now_));
  dailyTokenPoints_ = points(dailyTokens(stats_.current, now_));
  dailyAverage_ = dashboard::dailyAverage(stats_.current);
  flatPoints_ = points(dashboard::flatPoints(now_));

  recentSessions_.clear();
  if (app_ && app_->usage().report()) {
    // Sessions are read from the live report, not the snapshot; the first kRecentSessions are
    // taken in the report's order.
    const auto& sessions = app_->usage().report()->sessions;
    const std::size_t n = std::min<std::size_t>(kRecentSessions, sessions.size());
    for (std::size_t i = 0; i < n; ++i) recentSessions_.append(QVariant::fromValue(app::SessionUsage::from(sessions[i])));
  }
  // This single signal notifies every property except app.
  emit changed();
}

QVariantMap UsageFigures::growthTip(int index) const {
  // The index refers to stats_.current, which points into the snapshot, so it matches growthPoints
  // from the same recompute.
  return tipValue(spendTip(stats_.current, index, now_, kit::currentLocaleId()));
}

QVariantMap UsageFigures::tokensTip(int index) const {
  return tipValue(dashboard::tokensTip(stats_.current, index, now_, kit::currentLocaleId()));
}

}  // namespace vesh::dashboard

/*
 * Computes the notch header's figures from usage reports: a limit window becomes a percent, a
 * colour by threshold and a time to its reset. NotchHeaderRules unwraps the QVariants that QML
 * hands in, then applies the same free functions. RefreshTurns counts arrow turns. MinuteTicker
 * re-arms a single-shot timer at each minute boundary, reading a process-wide clock that tests and
 * screens can replace.
 */
#include "app/notch/notch_header.h"

#include "app/kit/format.h"
#include "app/kit/theme.h"
#include "app/model/choices.h"

#include <cmath>

namespace vesh::notch {
namespace {

// One clock shared by every ticker; an empty function means the system's UTC clock.
MinuteTicker::Clock& clockOverride() {
  static MinuteTicker::Clock clock;
  return clock;
}

// Null, invalid or unconvertible values all map to none, which the wing shows as 0% and idle.
std::optional<app::LimitWindow> windowOf(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !value.canConvert<app::LimitWindow>()) return std::nullopt;
  return value.value<app::LimitWindow>();
}

std::optional<app::UsageReport> reportOf(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !value.canConvert<app::UsageReport>()) return std::nullopt;
  return value.value<app::UsageReport>();
}

}  // namespace

double limitFigure(const std::optional<app::LimitWindow>& window, qint64 nowMs) {
  if (!window) return 0;
  if (window->resetsAtMs && nowMs >= *window->resetsAtMs) return 0;  // rolled over since the report
  return window->usedPercent;
}

LimitLevel limitLevel(double figure) {
  if (figure >= 90) return LimitLevel::Red;
  if (figure >= 70) return LimitLevel::Amber;
  return LimitLevel::Green;
}

QColor limitColor(LimitLevel level) {
  const kit::Theme* theme = kit::Theme::instance();
  switch (level) {
    case LimitLevel::Red: return theme->red;
    case LimitLevel::Amber: return theme->amber;
    case LimitLevel::Green: break;
  }
  return theme->notchGreen;
}

std::optional<QString> timeLeft(std::optional<qint64> resetsAtMs, qint64 nowMs) {
  if (!resetsAtMs) return std::nullopt;
  // Whole minutes, cut toward zero: a reset 125 minutes away gives 125, shown as "2h5m".
  const double minutes = std::trunc((double(*resetsAtMs) / 1000.0 - double(nowMs) / 1000.0) / 60.0);
  // A reset that is past, now, or under a minute away fails this test and gives none.
  if (!(minutes >= 1)) return std::nullopt;
  const qint64 m = qint64(minutes);
  // 18 780 minutes, which is 12 days and 23 hours, reads "12d23h"; leftover minutes are dropped.
  if (m >= 1440) return QStringLiteral("%1d%2h").arg(m / 1440).arg(m % 1440 / 60);
  if (m >= 60) return QStringLiteral("%1h%2m").arg(m / 60).arg(m % 60);
  return QStringLiteral("%1m").arg(m);
}

QString monthChip(const std::optional<app::UsageReport>& report) {
  return QStringLiteral("MO ") + kit::format::usdWhole(report ? report->month.costUsd : 0);
}

QString pinSymbol(bool pinned) { return pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"); }
QString pinTip(bool pinned) { return pinned ? QStringLiteral("Unpin") : QStringLiteral("Keep open"); }
QString muteSymbol(bool muted) {
  return muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}
QString muteTip(bool muted) {
  return muted ? QStringLiteral("Unmute spoken updates") : QStringLiteral("Mute spoken updates");
}
QString claudeWingTip() { return QStringLiteral("Claude Code's 5-hour window, estimated from local transcripts"); }
QString codexWingTip() { return QStringLiteral("Codex's 5-hour window"); }

// ---- for the views

int NotchHeaderRules::settingsPage() { return static_cast<int>(app::DashboardPage::Settings); }

QVariant NotchHeaderRules::claudeWindow(const QVariant& report) const {
  const auto r = reportOf(report);
  return r ? QVariant::fromValue(r->claudeFiveHour) : QVariant();
}

QVariant NotchHeaderRules::codexWindow(const QVariant& report) const {
  const auto r = reportOf(report);
  // A report whose codex value holds no CodexLimits yields null, not an empty window.
  if (!r || !r->codex.canConvert<app::CodexLimits>()) return {};
  return QVariant::fromValue(r->codex.value<app::CodexLimits>().fiveHour);
}

QVariantMap NotchHeaderRules::wing(const QVariant& window, const QDateTime& now) const {
  const auto w = windowOf(window);
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const double figure = limitFigure(w, nowMs);
  // The percent shows the figure unclamped, so 104% appears while that window's reset is still
  // ahead.
  return {
      {QStringLiteral("percent"), kit::format::percent(figure, 0)},
      {QStringLiteral("color"), limitColor(limitLevel(figure))},
      {QStringLiteral("left"), timeLeft(w ? w->resetsAtMs : std::nullopt, nowMs).value_or(QStringLiteral("idle"))},
  };
}

QString NotchHeaderRules::monthChip(const QVariant& report) const { return notch::monthChip(reportOf(report)); }

// ---- the refresh arrow

void RefreshTurns::setSpinning(bool spinning) {
  if (spinning == spinning_) return;
  spinning_ = spinning;
  emit spinningChanged();
  // Values set during QML construction arrive while complete_ is false, so a card that starts out
  // spinning adds no turn.
  if (spinning && complete_) {
    ++turns_;
    emit turnsChanged();
  }
}

void RefreshTurns::tap() {
  ++turns_;
  emit turnsChanged();
}

// ---- the minute tick

MinuteTicker::MinuteTicker(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MinuteTicker::tick);
  // Ticking at once gives now a value and starts the timer, so a new ticker is already running.
  tick();
}

void MinuteTicker::setRunning(bool running) {
  // Running is the timer's own state; starting goes through tick, so now is refreshed before the
  // next wait.
  if (running == timer_.isActive()) return;
  if (running) tick();
  else timer_.stop();
  emit runningChanged();
}

void MinuteTicker::tick() {
  const QDateTime now = clockNow();
  // An unchanged time emits nothing, so a fixed clock redraws nothing on later ticks.
  if (now != now_) {
    now_ = now;
    emit nowChanged();
  }
  timer_.start(msToNextMinute(now));
}

void MinuteTicker::setClock(Clock clock) { clockOverride() = std::move(clock); }

QDateTime MinuteTicker::clockNow() {
  return clockOverride() ? clockOverride()() : QDateTime::currentDateTimeUtc();
}

int MinuteTicker::msToNextMinute(const QDateTime& now) {
  const qint64 ms = now.toMSecsSinceEpoch();
  // The double modulo keeps times before the epoch in 0..59 999; at a whole minute the wait is a
  // full 60 000 ms, never 0.
  const qint64 intoMinute = ((ms % 60'000) + 60'000) % 60'000;
  return int(60'000 - intoMinute);
}

}  // namespace vesh::notch

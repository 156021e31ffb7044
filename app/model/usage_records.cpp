/*
 * Converts the engine's usage and dev-server records into the gadget values the views read. Each
 * from() copies fields in the gadget's declaration order and turns engine strings into QString
 * through text. UsageReport::from turns the nested vectors into QVariantLists of gadgets through
 * the values helper, clamps heatmap counts to int, and leaves codex null when the engine has none.
 */
#include "app/model/usage_records.h"

#include "app/model/record_values.h"

#include <algorithm>
#include <climits>

namespace vesh::app {
namespace {

using convert::optionalValue;
using convert::text;

// Each record is wrapped as a QVariant of its Gadget type, so QML reads every entry with the
// Gadget's properties. The list is reserved to the record count up front.
template <typename Gadget, typename Record>
QVariantList values(const std::vector<Record>& records) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(records.size()));
  for (const auto& record : records) list.append(QVariant::fromValue(Gadget::from(record)));
  return list;
}

}  // namespace

// The braced list follows Tokens' field order. total comes from the engine's total() and is not
// summed here.
Tokens Tokens::from(const VeshTokens& t) { return {t.input, t.output, t.cache_read, t.cache_write, t.total()}; }

SessionUsage SessionUsage::from(const VeshSessionUsage& s) {
  SessionUsage out;
  out.id = text(s.id);
  out.agent = QString::fromLatin1(wire_name(s.agent));
  out.project = text(s.project);
  out.cwd = text(s.cwd);
  out.title = text(s.title);
  out.model = text(s.model);
  out.branch = text(s.branch);
  out.tokens = Tokens::from(s.tokens);
  out.costUsd = s.cost_usd;
  out.messages = s.messages;
  out.startedMs = s.started_ms;
  out.lastMs = s.last_ms;
  out.transcriptPath = text(s.transcript_path);
  return out;
}

QVariant SessionUsage::branchValue() const { return optionalValue(branch); }

DayUsage DayUsage::from(const VeshDayUsage& d) {
  return {text(d.day), d.claude_tokens, d.codex_tokens, d.cost_usd, d.sessions, d.cache_read_tokens, d.prompt_tokens};
}

LimitWindow LimitWindow::from(const VeshLimitWindow& w) {
  return {w.used_tokens, w.limit_tokens, w.used_percent, w.resets_at_ms, w.estimated};
}

QVariant LimitWindow::resetsAtValue() const { return optionalValue(resetsAtMs); }

CodexLimits CodexLimits::from(const VeshCodexLimits& c) {
  return {LimitWindow::from(c.five_hour), LimitWindow::from(c.weekly), text(c.plan), c.observed_ms};
}

QVariant CodexLimits::planValue() const { return optionalValue(plan); }

MonthSummary MonthSummary::from(const VeshMonthSummary& m) {
  return {m.tokens, m.cost_usd, m.forecast_usd, m.sessions, m.active_days, m.days_in_month, m.cache_hit_rate};
}

UsageReport UsageReport::from(const VeshUsageReport& r) {
  UsageReport out;
  out.sessions = values<SessionUsage>(r.sessions);
  out.days = values<DayUsage>(r.days);
  out.heatmap.reserve(static_cast<qsizetype>(r.heatmap.size()));
  // Counts above INT_MAX become INT_MAX because the list holds int: 3000000000 is shown as
  // 2147483647.
  for (auto count : r.heatmap) out.heatmap.append(static_cast<int>(std::min<std::uint32_t>(count, INT_MAX)));
  out.claudeFiveHour = LimitWindow::from(r.claude_five_hour);
  out.claudeWeekly = LimitWindow::from(r.claude_weekly);
  // When the engine has no Codex limits, codex stays a null QVariant.
  if (r.codex) out.codex = QVariant::fromValue(CodexLimits::from(*r.codex));
  out.month = MonthSummary::from(r.month);
  out.generatedMs = r.generated_ms;
  return out;
}

DevServer DevServer::from(const VeshDevServer& s) {
  // The braced list must follow DevServer's field order: pid, port, process, framework, cwd,
  // command, uptime.
  return {s.pid, s.port, text(s.process), text(s.framework), text(s.cwd), text(s.command), s.uptime_seconds};
}

}  // namespace vesh::app

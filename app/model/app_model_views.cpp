// The members only the views use: the usage page's period, the joins between
// usage rows and live sessions, and the terminal.
#include "app/model/app_model.h"

#include "app/platform/terminal_launcher.h"

#include <QVariantMap>

namespace vesh::app {

// Choosing any preset, even the current one, also clears the custom range, so the preset takes
// effect again; unknown names change nothing.
void AppModel::setUsageRange(const QString& range) {
  static const QStringList presets = {QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("1Y")};
  if (!presets.contains(range)) return;
  update(usageRange_, range, &AppModel::usageRangeChanged);
  clearUsageCustom();
}

void AppModel::setUsageCustom(QDate start, QDate end) {
  if (!start.isValid() || !end.isValid()) return;
  // Reversed days are stored in order: (10 March, 1 March) becomes (1 March, 10 March), so start
  // is never after end.
  if (end < start) std::swap(start, end);
  update(usageCustom_, std::optional(std::pair(start, end)), &AppModel::usageCustomChanged);
}

void AppModel::clearUsageCustom() { update(usageCustom_, std::optional<std::pair<QDate, QDate>>(), &AppModel::usageCustomChanged); }

QVariant AppModel::usageCustomValue() const {
  // Null while no custom range is set, so the views fall back to usageRange.
  if (!usageCustom_) return {};
  return QVariantMap{{QStringLiteral("start"), usageCustom_->first}, {QStringLiteral("end"), usageCustom_->second}};
}

// Builds the live key from the row: agent "codex" with id "x" gives "codex:x", and any other agent
// gets "claude-code:". Returns the first matching session, or null.
QVariant AppModel::liveSession(const SessionUsage& record) const {
  const QString prefix = record.agent == QLatin1String("codex") ? QStringLiteral("codex:") : QStringLiteral("claude-code:");
  const QString key = prefix + record.id;
  for (const auto& session : sessions_)
    if (session.key == key) return QVariant::fromValue(session);
  return {};
}

QVariant AppModel::usageFor(const Session& session) const {
  if (auto record = usage(session)) return QVariant::fromValue(SessionUsage::from(*record));
  return {};
}

bool AppModel::resumeInTerminal(const SessionUsage& record) const {
  // Any agent other than "codex" is resumed as ClaudeCode.
  const auto agent = record.agent == QLatin1String("codex") ? platform::TerminalLauncher::Agent::Codex
                                                            : platform::TerminalLauncher::Agent::ClaudeCode;
  return platform::TerminalLauncher::resume(agent, record.id, record.cwd);
}

void AppModel::focusTerminal(const QString& folder) const { platform::TerminalLauncher::focus(folder); }

}  // namespace vesh::app

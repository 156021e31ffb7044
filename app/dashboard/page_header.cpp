/*
 * Turns live session statuses into the overview's subtitle and converts QML's raw values into
 * model types.
 */
#include "app/dashboard/page_header.h"

#include "app/dashboard/dashboard_pages.h"

#include <QStringList>

namespace vesh::dashboard {

QString overviewSubtitle(const QList<app::SessionStatus>& sessions) {
  using app::SessionStatus;
  qsizetype working = 0, waiting = 0;
  // A Failed session counts as waiting: two Working, one NeedsYou and one Failed give "2 agents
  // working · 2 need you".
  for (SessionStatus s : sessions) {
    working += s == SessionStatus::Working;
    waiting += s == SessionStatus::NeedsYou || s == SessionStatus::Failed;
  }
  QStringList parts;
  if (working > 0)
    parts << (working == 1 ? QStringLiteral("1 agent working") : QStringLiteral("%1 agents working").arg(working));
  if (waiting > 0)
    parts << (waiting == 1 ? QStringLiteral("1 needs you") : QStringLiteral("%1 need you").arg(waiting));
  // When no session is working or waiting, the overview page's own subtitle is used.
  if (parts.isEmpty()) return pageSubtitle(app::DashboardPage::Overview);
  return parts.join(QStringLiteral(" · "));
}

QList<app::SessionStatus> statusesOf(const QList<int>& statuses) {
  QList<app::SessionStatus> out;
  out.reserve(statuses.size());
  for (const int status : statuses) out.append(static_cast<app::SessionStatus>(status));
  return out;
}

std::optional<app::Account> accountOf(const QVariant& value) {
  // An absent, null or non-Account value gives no account.
  if (!value.isValid() || value.isNull() || !value.canConvert<app::Account>()) return std::nullopt;
  return value.value<app::Account>();
}

}  // namespace vesh::dashboard

/*
 * Computes the sidebar's badge for a page from session statuses and the server count. It exposes
 * the badge to QML as a string, empty when there is none.
 */
#include "app/dashboard/sidebar.h"

#include "app/dashboard/page_header.h"

#include <algorithm>

namespace vesh::dashboard {

using app::DashboardPage;
using app::SessionStatus;

std::optional<QString> sidebarBadge(DashboardPage page, const QList<SessionStatus>& sessions, qsizetype servers) {
  // Working and NeedsYou both count as busy. For example, three sessions of which one is Working
  // and one NeedsYou give "2/3".
  if (page == DashboardPage::Board && !sessions.isEmpty()) {
    const auto busy = std::count_if(sessions.begin(), sessions.end(), [](SessionStatus s) {
      return s == SessionStatus::Working || s == SessionStatus::NeedsYou;
    });
    return QStringLiteral("%1/%2").arg(busy).arg(sessions.size());
  }
  if (page == DashboardPage::Servers && servers > 0) return QString::number(servers);
  return std::nullopt;
}

QString SidebarRules::badge(int page, const QList<int>& statuses, int servers) const {
  // A missing badge becomes an empty QString, which the view treats as no badge.
  return sidebarBadge(DashboardPage(page), statusesOf(statuses), servers).value_or(QString());
}

}  // namespace vesh::dashboard

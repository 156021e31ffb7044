// The sidebar's live badges.
#pragma once

#include "app/model/choices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::dashboard {

// Board: "n/m", n sessions working or waiting for the user out of m; servers:
// how many dev servers run. None for other pages and for empty lists.
std::optional<QString> sidebarBadge(app::DashboardPage page, const QList<app::SessionStatus>& sessions,
                                    qsizetype servers);

class SidebarRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // statuses: App.sessionStatuses; servers: how many servers are shown. Empty: no badge.
  Q_INVOKABLE QString badge(int page, const QList<int>& statuses, int servers) const;
};

}  // namespace vesh::dashboard

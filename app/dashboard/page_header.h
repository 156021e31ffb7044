// The page header's texts that follow the live sessions.
#pragma once

#include "app/model/records.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace vesh::dashboard {

// "1 agent working · 2 need you", working first; "Agents talk. You decide."
// while nothing works or waits. Failed sessions wait for the user too.
QString overviewSubtitle(const QList<app::SessionStatus>& sessions);

// What QML hands over: App.sessionStatuses, and App.account.
QList<app::SessionStatus> statusesOf(const QList<int>& statuses);
std::optional<app::Account> accountOf(const QVariant& account);

}  // namespace vesh::dashboard

// One row of the sessions table joined with its live session: the status it
// shows, the colour of its spend, its short id, and its menu's actions.
#pragma once

#include "app/model/records.h"
#include "app/model/usage_records.h"

#include <QString>

#include <optional>

namespace vesh::dashboard {

struct RowStatus {
  // "Waiting": the session needs the user and asks nothing in particular.
  bool waiting = false;
  // The pill's status; none reads "Done".
  std::optional<app::SessionStatus> pill;
  // The spend is drawn in red while the session needs the user.
  bool redSpend = false;
  bool operator==(const RowStatus&) const = default;
};
RowStatus rowStatus(const std::optional<app::Session>& live);

// The first 6 characters (the whole id when shorter).
QString shortId(const QString& id);

// Opens the folder in the file manager when it is an existing folder; false
// (and nothing opened) otherwise.
bool openFolder(const QString& path);

// Replaces the clipboard's content with the id as plain text.
void copySessionId(const QString& id);

// The time of day in the locale's short style ("9:41 PM").
QString timeOfDay(qint64 ms, const QString& locale);

}  // namespace vesh::dashboard

// The login item: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop.
#pragma once

#include <QString>

#include <expected>

namespace vesh::platform::login_item {

enum class Status { NotRegistered, Enabled, Disabled, NotFound };

// The words printed after "login item: ".
QString statusText(Status status);
Status status();
// Writes (atomically) or removes the entry for this program.
std::expected<void, QString> set(bool enabled);
// At start: an entry set() wrote for another copy of the program starts
// `program` afterwards when that copy cannot run, or also when it can if
// `overRunnable` (an installed copy takes the entry over from a build tree,
// never the other way round). Entries changed by hand are left as they are.
// True when it was rewritten.
bool follow(const QString& program, bool overRunnable);

// The Exec value for a program path, quoted by the Desktop Entry rules.
QString execValue(const QString& program);

}  // namespace vesh::platform::login_item

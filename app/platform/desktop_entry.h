// Reading and writing the small Desktop Entry files the application owns
// (the autostart entry and the URL-scheme handler).
#pragma once

#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace vesh::platform::desktop_entry {

// One argument of an Exec value: quoted when it holds a reserved character,
// '%' doubled, then escaped as a Desktop Entry string value.
QString execArgument(const QString& argument);
// The program (first argument) of an Exec value, undoing execArgument; none
// for an empty or malformed value.
std::optional<QString> execProgram(const QString& exec);
// That program as a file that can run: looked up on PATH when the value names
// no folder; none when it is missing or not executable.
std::optional<QString> runnableProgram(const QString& exec);

// The keys of the [Desktop Entry] group, values as written; none when the file
// cannot be read.
std::optional<QMap<QString, QString>> read(const QString& path);
// Writes "[Desktop Entry]" and the lines atomically, creating the folder.
std::expected<void, QString> write(const QString& path, const QList<std::pair<QString, QString>>& entries);

}  // namespace vesh::platform::desktop_entry

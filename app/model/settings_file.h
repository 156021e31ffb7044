// The one writer of the settings file. QSettings reads it, but a QSettings
// write rewrites the whole file from what it parsed, and a value a person
// wrote as plain JSON (quotes and commas unescaped) comes back as a list of
// bare words. Here a change replaces only its own key's line, in QSettings'
// encoding, and every other line stays byte for byte.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <expected>
#include <optional>
#include <utility>

namespace vesh::app {

// A key to set to a value, or (none) to remove.
using SettingsChange = std::pair<QString, std::optional<QVariant>>;

// Values as QSettings writes them into an INI file, each the text after its
// "=" (written by QSettings itself into a scratch file).
std::expected<QList<QByteArray>, QString> iniValueTexts(const QList<QVariant>& values);
QByteArray iniValueText(const QVariant& value);  // empty when it cannot be had

// The top-level keys ([General], or before any group) of INI text with the
// changes made: a set key's last line is replaced, a new key goes after the
// other top-level keys, a removed key loses all its lines.
std::expected<QByteArray, QString> withChanges(const QByteArray& ini, const QList<SettingsChange>& changes);

// The text after "key=" on the key's last top-level line, as written; none
// when absent.
std::optional<QByteArray> writtenValue(const QByteArray& ini, const QString& key);

// Where a key's line that is about to be replaced is kept: beside the file,
// as "<file>.<key>.unreadable", one line (as written) after another.
QString keptTextPath(const QString& path, const QString& key);

// Makes the changes in the file (created when missing; through a link, in the
// file it leads to), replacing it whole at once and keeping its mode; the
// reason when it cannot be written. A file saved by someone else after it was
// read is never replaced: the changes are made again to what was saved. The
// lines of the keys in `keep` that the changes replace are first added to
// their keptTextPath; when that fails, nothing is changed.
std::expected<void, QString> changeSettingsFile(const QString& path, const QList<SettingsChange>& changes,
                                                const QSet<QString>& keep = {});

}  // namespace vesh::app

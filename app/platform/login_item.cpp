/*
 * Reads, writes and removes the user's XDG autostart entry for this application through the
 * desktop_entry helpers. set() builds the entry from entryFor with this program's path. status()
 * reads it back and tells apart a missing file, an unreadable one, a hidden or disabled one, and
 * one whose Exec no longer runs. follow() rewrites only an entry whose keys match what set()
 * writes, so hand edits survive.
 */
#include "app/platform/login_item.h"

#include "app/config.h"
#include "app/platform/desktop_entry.h"
#include "app/platform/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vesh::platform::login_item {
namespace {

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
         vesh::config::kAppId + ".desktop";
}

QList<std::pair<QString, QString>> entryFor(const QString& program) {
  return {
      {"Type", "Application"},
      {"Name", vesh::config::kAppName},
      {"Exec", execValue(program)},
      {"Terminal", "false"},
      {"X-GNOME-Autostart-enabled", "true"},
  };
}

// The entry as set() writes it, for whichever program: what the user changed
// by hand (a disabled entry, other keys or options) is theirs.
bool writtenByUs(const QMap<QString, QString>& keys) {
  // Only the key names and the fixed values are compared here; Exec is skipped in the loop and
  // checked on its own below, so the program passed to entryFor does not matter.
  const auto ours = entryFor(QString::fromLatin1(vesh::config::kAppId));
  if (keys.size() != ours.size()) return false;
  for (const auto& [key, value] : ours)
    if (key != u"Exec" && keys.value(key) != value) return false;
  const QString exec = keys.value("Exec");
  const auto program = desktop_entry::execProgram(exec);
  // Exec must be exactly what execValue gives for the program it names, so an added option or
  // different quoting counts as a hand edit.
  return program && execValue(*program) == exec;
}

bool isFalse(const QString& value) { return value.trimmed().compare(u"false", Qt::CaseInsensitive) == 0; }
bool isTrue(const QString& value) { return value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0; }

}  // namespace

QString statusText(Status status) {
  switch (status) {
    case Status::NotRegistered: return QStringLiteral("not registered");
    case Status::Enabled: return QStringLiteral("enabled");
    case Status::Disabled: return QStringLiteral("disabled in the desktop's startup settings");
    case Status::NotFound: return QStringLiteral("not found");
  }
  return QStringLiteral("unknown");
}

Status status() {
  const QString path = entryPath();
  if (!QFileInfo::exists(path)) return Status::NotRegistered;
  const auto keys = desktop_entry::read(path);
  if (!keys) return Status::NotFound;
  // A missing X-GNOME-Autostart-enabled counts as true; only an explicit false or Hidden=true
  // disables the entry.
  if (isTrue(keys->value("Hidden")) || isFalse(keys->value("X-GNOME-Autostart-enabled", "true")))
    return Status::Disabled;
  return desktop_entry::runnableProgram(keys->value("Exec")) ? Status::Enabled : Status::NotFound;
}

std::expected<void, QString> set(bool enabled) {
  const QString path = entryPath();
  if (!enabled) {
    QFile file(path);
    // Removing an entry that is not there succeeds.
    if (file.exists() && !file.remove()) return std::unexpected(file.errorString());
    return {};
  }
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return std::unexpected(QStringLiteral("the program's path is unknown"));
  return desktop_entry::write(path, entryFor(program));
}

bool follow(const QString& program, bool overRunnable) {
  const QString path = entryPath();
  const auto keys = desktop_entry::read(path);
  if (!keys || !writtenByUs(*keys)) return false;
  const auto named = desktop_entry::execProgram(keys->value("Exec"));
  // An entry that already points at this program is left alone. named has a value here because
  // writtenByUs only passes when execProgram gave one.
  if (QFileInfo(*named).absoluteFilePath() == QFileInfo(program).absoluteFilePath()) return false;
  if (!overRunnable && desktop_entry::runnableProgram(keys->value("Exec"))) return false;
  if (auto written = desktop_entry::write(path, entryFor(program)); !written) {
    qCWarning(lcEngine) << "could not point the login item at" << program << ":" << written.error();
    return false;
  }
  qCInfo(lcEngine).noquote() << "the login item starts" << program << "now, in place of" << *named;
  return true;
}

QString execValue(const QString& program) { return desktop_entry::execArgument(program); }

}  // namespace vesh::platform::login_item

#include "app/platform/login_item.h"

#include "app/config.h"
#include "app/platform/desktop_entry.h"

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
  if (isTrue(keys->value("Hidden")) || isFalse(keys->value("X-GNOME-Autostart-enabled", "true")))
    return Status::Disabled;
  const auto program = desktop_entry::execProgram(keys->value("Exec"));
  if (!program) return Status::NotFound;
  const QString resolved =
      program->contains(u'/') ? *program : QStandardPaths::findExecutable(*program);
  const QFileInfo info(resolved);
  if (resolved.isEmpty() || !info.isFile() || !info.isExecutable()) return Status::NotFound;
  return Status::Enabled;
}

std::expected<void, QString> set(bool enabled) {
  const QString path = entryPath();
  if (!enabled) {
    QFile file(path);
    if (file.exists() && !file.remove()) return std::unexpected(file.errorString());
    return {};
  }
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return std::unexpected(QStringLiteral("the program's path is unknown"));
  return desktop_entry::write(path, {
                                        {"Type", "Application"},
                                        {"Name", vesh::config::kAppName},
                                        {"Exec", execValue(program)},
                                        {"Terminal", "false"},
                                        {"X-GNOME-Autostart-enabled", "true"},
                                    });
}

QString execValue(const QString& program) { return desktop_entry::execArgument(program); }

}  // namespace vesh::platform::login_item

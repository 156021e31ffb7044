#include "app/platform/file_manager.h"

#include "app/platform/desktop.h"
#include "app/platform/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace vesh::platform {
namespace {

void openFolder(const QString& folder) {
  if (!openUrl(QUrl::fromLocalFile(folder))) qCWarning(lcEngine) << "could not open the folder" << folder;
}

// Asks the file manager to show the item; when nobody answers, opens the
// folder given with xdg-open.
void askFileManager(const QString& method, const QString& item, const QString& fallbackFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return openFolder(fallbackFolder);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), method);
  // URIs percent-encode spaces, '#' and non-ASCII bytes; no startup id.
  call << QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)} << QString();
  // Parented to the application so that a reply still on its way at exit is not leaked.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallbackFolder](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<> reply = *w;
    if (!reply.isError()) return;
    qCInfo(lcEngine) << "no file manager answered; opening the folder:" << reply.error().message();
    openFolder(fallbackFolder);
  });
}

}  // namespace

void revealFile(const QString& path) {
  const QFileInfo file(path);
  askFileManager(QStringLiteral("ShowItems"), file.absoluteFilePath(), file.absolutePath());
}

void showFolder(const QString& path) {
  const QString folder = QFileInfo(path).absoluteFilePath();
  askFileManager(QStringLiteral("ShowFolders"), folder, folder);
}

}  // namespace vesh::platform

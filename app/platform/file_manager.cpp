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

void openFolderOf(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!openUrl(QUrl::fromLocalFile(folder))) qCWarning(lcEngine) << "could not open the folder" << folder;
}

}  // namespace

void revealFile(const QString& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return openFolderOf(path);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // URIs percent-encode spaces, '#' and non-ASCII bytes; no startup id.
  const QString file = QFileInfo(path).absoluteFilePath();
  call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  // Parented to the application so that a reply still on its way at exit is not leaked.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<> reply = *w;
    if (!reply.isError()) return;
    qCInfo(lcEngine) << "no file manager to show the file; opening its folder:" << reply.error().message();
    openFolderOf(path);
  });
}

}  // namespace vesh::platform

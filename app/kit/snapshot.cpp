/*
 * Writes the document to a temporary .qml file and loads it into a QQuickView sized to its root
 * object. It then pumps the event loop for the settle time and grabs the window into the image
 * file.
 */
#include "app/kit/snapshot.h"

#include "app/kit/kit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryFile>

namespace vesh::kit {

bool saveSnapshot(const QString& file, const QByteArray& document, const QVariantMap& properties,
                  std::chrono::milliseconds settle, QColor background) {
  QTemporaryFile source(QStringLiteral("%1/snapshot-XXXXXX.qml").arg(QDir::tempPath()));
  // A short write or a failed flush would hand the engine a truncated file.
  if (!source.open() || source.write(document) != document.size() || !source.flush()) return false;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  registerProviders(*view.engine());
  view.setResizeMode(QQuickView::SizeViewToRootObject);
  view.setColor(background);
  view.setInitialProperties(properties);
  view.setSource(QUrl::fromLocalFile(source.fileName()));
  if (view.status() != QQuickView::Ready) {
    for (const auto& e : view.errors()) qWarning().noquote() << e.toString();
    return false;
  }
  view.show();
  const QDeadlineTimer settled(settle);
  while (!settled.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return view.grabWindow().save(file);
}

}  // namespace vesh::kit

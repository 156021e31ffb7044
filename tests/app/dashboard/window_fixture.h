// What the dashboard window tests share: finding items by object name and
// showing the dashboard's main window over a model registered for QML.
#pragma once

#include "app/kit/kit.h"

#include <QList>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The dashboard's main window and the modules it loads; a program includes
// this header once.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)

namespace vesh::app::window_fixture {

inline void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
  if (!item) return;
  if (item->objectName() == name && item->isVisible()) found.append(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

// The visible items of that name under `root`, in tree order.
inline QList<QQuickItem*> all(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  collect(root, name, found);
  return found;
}

inline QQuickItem* find(QQuickItem* root, const QString& name) { return all(root, name).value(0); }

// Loads the dashboard's main window into a new `engine` and shows it, at
// `size` when one is given; the test has failed when `window` is not exposed
// after this.
inline void showDashboard(std::unique_ptr<QQmlApplicationEngine>& engine, QQuickWindow*& window,
                          QSize size = {}) {
  engine = std::make_unique<QQmlApplicationEngine>();
  engine->addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(*engine);
  engine->load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));
  QVERIFY(!engine->rootObjects().isEmpty());
  window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
  QVERIFY(window);
  if (size.isValid()) window->resize(size);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window, 60'000));
}

}  // namespace vesh::app::window_fixture

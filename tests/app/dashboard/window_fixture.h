// What the dashboard window tests share: finding items by object name and
// showing the dashboard's main window over a model registered for QML.
#pragma once

#include "app/kit/kit.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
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

// A tool's answer about the window, for a failure message.
inline QString ask(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(30'000)) return program + " gave no answer";
  return QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
}

// Why a shown window is not exposed: whether this process kept turning its
// event loop (the first frame, drawn in software, holds it for seconds on a
// loaded machine, but only once the window is exposed), and what the X server
// and the window manager made of the window (mapped, and into whose frame).
inline QString whyNotExposed(QQuickWindow* window, qint64 waited, qint64 longestStall) {
  // An expose that came during a stall outlasting the wait is still queued.
  QCoreApplication::processEvents();
  QString why = QStringLiteral("not exposed after %1 ms; the event loop stalled %2 ms at most; visible %3; "
                               "exposed once the events that had come were handled: %4")
                    .arg(waited)
                    .arg(longestStall)
                    .arg(window->isVisible())
                    .arg(window->isExposed());
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QString id = QString::number(window->winId());
    why += "\n" + ask("xwininfo", {"-id", id, "-stats", "-tree"}) + "\n" + ask("xprop", {"-id", id, "WM_STATE", "_NET_WM_STATE"});
  }
  return why;
}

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
  QElapsedTimer clock;
  clock.start();
  qint64 lastBeat = 0, longestStall = 0;
  QTimer beat;
  beat.setInterval(50);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longestStall = std::max(longestStall, clock.elapsed() - lastBeat);
    lastBeat = clock.elapsed();
  });
  beat.start();
  window->show();
  const bool exposed = QTest::qWaitForWindowExposed(window, 60'000);
  longestStall = std::max(longestStall, clock.elapsed() - lastBeat);
  QVERIFY2(exposed, qPrintable(whyNotExposed(window, clock.elapsed(), longestStall)));
}

}  // namespace vesh::app::window_fixture

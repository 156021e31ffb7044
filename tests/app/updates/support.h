// Shared by the update check's tests: a QML engine with the application's
// modules, the update window's parts, and scripting the stand-in's release.
#pragma once

#include "../model/support.h"
#include "app/kit/kit.h"
#include "app/updates/update_prompt.h"
#include "app/updates/updates.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_UpdatesPlugin)

namespace support {

using vesh::updates::AppVersion;
using vesh::updates::Highlight;
using vesh::updates::Prompt;
using vesh::updates::PromptKind;
using vesh::updates::Release;
using vesh::updates::UpdatePrompt;
using vesh::updates::Updates;

// The engine and the update check over it, as the shell makes them.
struct UpdatesFixture {
  QQmlEngine engine;
  std::unique_ptr<Updates> updates;

  explicit UpdatesFixture(AppVersion app) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(engine);
    updates = std::make_unique<Updates>(engine, std::move(app));
  }
};

inline UpdatePrompt* cardOf(QQuickWindow* window) {
  return window ? window->property("card").value<UpdatePrompt*>() : nullptr;
}

// Items of the visual tree (a Loader's item is no QObject child of it).
inline QList<QQuickItem*> items(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  if (root->objectName() == name) found.append(root);
  for (QQuickItem* child : root->childItems()) found += items(child, name);
  return found;
}

inline QQuickItem* item(QQuickWindow* window, const QString& name) {
  if (!window) return nullptr;
  const auto found = items(window->contentItem(), name);
  return found.isEmpty() ? nullptr : found.first();
}

// Update windows that are on screen (closed ones may wait for deletion).
inline int visibleUpdateWindows() {
  int count = 0;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == u"updateWindow" && w->isVisible()) ++count;
  return count;
}

inline QJsonObject releaseJson(qint64 build, const QString& version = QStringLiteral("9.9.9"),
                               const QString& url = standinUrl() + QStringLiteral("/download")) {
  return {{"version", version},
          {"build", build},
          {"url", url},
          {"highlights", QJsonArray{QJsonObject{{"title", "Faster"}, {"detail", "It is faster."}}}}};
}

// The next answers of GET /releases/latest.
inline void scriptRelease(const QJsonArray& answers) {
  const QJsonObject script{{"endpoint", "/releases/latest"}, {"answers", answers}};
  const Response r = request("POST", standinUrl() + "/_standin/script", QJsonDocument(script).toJson(QJsonDocument::Compact));
  if (r.status != 200) qFatal("the stand-in did not take the script");
}

}  // namespace support

// Shared by the pages' tests: a page of the dashboard module loaded in its own
// window over a given model, found and clicked through its item tree, and the
// desktop's recording fakes beyond those the model's tests use.
#pragma once

#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "tests/app/model/support.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_VoicePlugin)
Q_IMPORT_QML_PLUGIN(Vesh_WorkspacePlugin)

namespace support {

// One page (SettingsPage, VoicePage…) in a window of the given size.
class Page {
 public:
  Page(vesh::app::AppModel& model, const QString& name, QSize size = {1100, 900}) {
    vesh::app::registerQmlTypes(model);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(*view_->engine());
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(size);
    view_->setSource(pageUrl(name));
    for (const auto& error : view_->errors()) qWarning().noquote() << error.toString();
    view_->show();
    if (!QTest::qWaitForWindowExposed(view_.get(), 60'000)) qWarning("the page never showed");
  }
  ~Page() { close(); }

  // The page's file in its sub-folder's module (Vesh.Settings, Vesh.Voice, Vesh.Workspace).
  static QUrl pageUrl(const QString& name) {
    for (const char* module : {"Settings", "Voice", "Workspace"}) {
      const QString path = QStringLiteral(":/Vesh/%1/%2.qml").arg(QLatin1String(module), name);
      if (QFile::exists(path)) return QUrl(QStringLiteral("qrc") + path);
    }
    return {};
  }

  QQuickItem* root() const { return view_ ? view_->rootObject() : nullptr; }
  QQuickView& view() { return *view_; }
  // The page leaves the screen: its items go.
  void close() {
    if (!view_) return;
    view_->close();
    view_.reset();
  }

  // Items by objectName, in tree order (the page, then open popups);
  // visible ones only unless asked.
  QList<QQuickItem*> all(const QString& name, bool visibleOnly = true) const {
    QList<QQuickItem*> found;
    if (view_) collect(view_->contentItem(), name, visibleOnly, found);
    return found;
  }
  QQuickItem* find(const QString& name) const {
    const auto items = all(name);
    return items.isEmpty() ? nullptr : items.first();
  }
  QStringList texts(const QString& name) const {
    QStringList list;
    for (auto* item : all(name)) list << item->property("text").toString();
    return list;
  }
  // A click at the item's centre, as a person would make it.
  bool click(QQuickItem* item) {
    if (!item || !item->isVisible()) return false;
    settle();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
    return true;
  }
  bool click(const QString& name) { return click(find(name)); }
  // Lays out and draws what changed, so that positions are current.
  void settle() {
    QCoreApplication::processEvents();
    (void)view_->grabWindow();
  }

 private:
  static void collect(QQuickItem* item, const QString& name, bool visibleOnly, QList<QQuickItem*>& found) {
    if (!item || (visibleOnly && !item->isVisible())) return;
    if (item->objectName() == name) found.append(item);
    for (QQuickItem* child : item->childItems()) collect(child, name, visibleOnly, found);
  }

  std::unique_ptr<QQuickView> view_;
};

// A descendant of `item` by objectName (visible or not).
inline QQuickItem* inside(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  for (QQuickItem* child : item->childItems()) {
    if (child->objectName() == name) return child;
    if (auto* found = inside(child, name)) return found;
  }
  return nullptr;
}

// A settings quiet enough for a listening model in a test.
inline void quietSettings(vesh::app::Preferences& preferences) {
  preferences.setApproveFromNotch(true);
  preferences.setNotifyOnPermission(false);
  preferences.setNotifyOnFinish(false);
  preferences.setAllowRules({});
}

// A session the stand-in accepts for the next hour, as the engine's session JSON.
inline QString standinSession() { return standinSession(QDateTime::currentSecsSinceEpoch() + 3600); }

// The stand-in answers the next requests to `endpoint` with these.
inline void script(const QString& endpoint, const QJsonArray& answers) {
  request("POST", standinUrl() + "/_standin/script",
          QJsonDocument(QJsonObject{{"endpoint", endpoint}, {"answers", answers}}).toJson(QJsonDocument::Compact));
}

inline QByteArray readLog(const char* variable) {
  QFile file(qEnvironmentVariable(variable));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file manager's calls: {"method", "uris", "startup_id"}.
inline QList<QJsonObject> reveals() {
  QList<QJsonObject> calls;
  for (const QByteArray& line : readLog("VESH_TEST_REVEAL_LOG").split('\n'))
    if (!line.trimmed().isEmpty()) calls.append(QJsonDocument::fromJson(line).object());
  return calls;
}

}  // namespace support

// A notch tab on screen for a test: a quiet model behind Vesh.Model, the kit's
// image providers, and the tab in a 572-wide window (the card's page width).
#pragma once

#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>

#include <memory>

namespace notch_tabs {

constexpr int kWait = 60'000;


class Tab {
 public:
  Tab()
      : preferences_(std::make_unique<vesh::app::Preferences>(std::make_unique<QSettings>(
            QDir::homePath() + "/notch-tabs.conf", QSettings::IniFormat))),
        model_(std::make_unique<vesh::app::AppModel>(*preferences_, false)) {
    vesh::app::registerQmlTypes(*model_);
  }

  vesh::app::AppModel& model() { return *model_; }

  // Shows `qml` (a document importing what it needs) and returns its root.
  QQuickItem* show(const QByteArray& qml) {
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath(QStringLiteral("qrc:/"));
    vesh::kit::registerProviders(*view_->engine());
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    const QString file = QDir::homePath() + QStringLiteral("/tab%1.qml").arg(++shown_);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(qml) != qml.size()) return nullptr;
    out.close();
    view_->setSource(QUrl::fromLocalFile(file));
    if (view_->status() != QQuickView::Ready) {
      for (const auto& e : view_->errors()) qWarning().noquote() << e.toString();
      return nullptr;
    }
    view_->show();
    if (!QTest::qWaitForWindowExposed(view_.get(), kWait)) return nullptr;
    return view_->rootObject();
  }

  QQuickView& view() { return *view_; }

  // Clicks the middle of an item.
  void click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
  }

 private:
  std::unique_ptr<vesh::app::Preferences> preferences_;
  std::unique_ptr<vesh::app::AppModel> model_;
  std::unique_ptr<QQuickView> view_;
  int shown_ = 0;
};

// The visible items below `root` with this object name, in tree order.
inline QList<QQuickItem*> visibleItems(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == name) found.append(child);
    found.append(visibleItems(child, name));
  }
  return found;
}

inline QStringList texts(const QList<QQuickItem*>& items) {
  QStringList list;
  for (QQuickItem* item : items) list.append(item->property("text").toString());
  return list;
}

}  // namespace notch_tabs

// The notch's filled outline as a scene item, and the springs its card opens
// and closes with.
#pragma once

#include "app/kit/theme.h"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

class NotchShape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal ear READ ear WRITE setEar NOTIFY outlineChanged)
  Q_PROPERTY(qreal bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY outlineChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit NotchShape(QQuickItem* parent = nullptr);

  qreal ear() const { return ear_; }
  qreal bottomRadius() const { return bottomRadius_; }
  QColor color() const { return color_; }
  void setEar(qreal ear);
  void setBottomRadius(qreal radius);
  void setColor(const QColor& color);

  // The outline in the window's coordinates.
  QPainterPath windowOutline() const;

  void paint(QPainter* painter) override;

 signals:
  // The ear, the radius or the item's place or size changed.
  void outlineChanged();
  void colorChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  qreal ear_ = 6;
  qreal bottomRadius_ = 12;
  QColor color_ = Qt::black;
};

class NotchSprings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Opening: response 0.3 s, damping 0.88; closing: 0.27 s, critically damped.
  Q_PROPERTY(vesh::kit::Spring open READ open CONSTANT)
  Q_PROPERTY(vesh::kit::Spring close READ close CONSTANT)
 public:
  using QObject::QObject;
  static vesh::kit::Spring open();
  static vesh::kit::Spring close();
};

}  // namespace vesh::notch

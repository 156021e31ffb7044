// A soft shadow of a rounded rectangle, for cards and raised elements. Place
// it behind the shape with `anchors.fill: shape; anchors.margins: -spread`:
// the shape is the item inset by `spread`, the shadow fills the rest.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vesh::kit {

// The shadow picture of a w × h rounded rectangle, blurred with a Gaussian of
// the given blur radius (standard deviation half of it), margin = blur on every side.
QImage shadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale);
// The same, made once for each set of arguments and shared afterwards.
QImage sharedShadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale);

class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY changed)
    Q_PROPERTY(double blur MEMBER blur_ NOTIFY changed)
    Q_PROPERTY(double offsetX MEMBER offsetX_ NOTIFY changed)
    Q_PROPERTY(double offsetY MEMBER offsetY_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(double spread READ spread NOTIFY changed)
public:
    explicit SoftShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    double spread() const;

signals:
    void changed();

private:
    void relayout();

    double cornerRadius_ = 0, blur_ = 10, offsetX_ = 0, offsetY_ = 0;
    QColor color_ = QColor(0, 0, 0, 20);
    QImage cache_;
    QSizeF cachedFor_;
};

} // namespace vesh::kit

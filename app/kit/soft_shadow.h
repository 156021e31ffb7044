// A soft shadow of a rounded rectangle, for cards and raised elements. Place
// it behind the shape with `anchors.fill: shape; anchors.margins: -spread`:
// the shape is the item inset by `spread`, the shadow fills the rest.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vesh::kit {

// The shadow picture of a w × h rounded rectangle, blurred with a Gaussian of
// the given blur radius (standard deviation half of it), margin = blur on every side.
QImage shadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale);
// The same, made once for each set of arguments and shared afterwards.
QImage sharedShadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale);

// Drawn by the scene graph from the shared picture of a small shape, its
// middle lines stretched: no window-sized bitmap to fill, copy and upload.
class SoftShadow : public QQuickItem {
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
    double spread() const;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

signals:
    void changed();

private:
    double cornerRadius_ = 0, blur_ = 10, offsetX_ = 0, offsetY_ = 0;
    QColor color_ = QColor(0, 0, 0, 20);
};

} // namespace vesh::kit

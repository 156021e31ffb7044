/*
 * Paints the notch outline as a QML item and gives the same outline in window coordinates. Each
 * setter repaints and notifies only when its value actually changes, and a change of place or size
 * notifies too. The open and close springs are also built here; the open one uses an easing curve
 * normalised from the spring's own motion.
 */
#include "app/notch/notch_shape.h"

#include "app/notch/notch_outline.h"

#include <QPainter>

#include <cmath>

namespace vesh::notch {

NotchShape::NotchShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void NotchShape::setEar(qreal ear) {
  if (qFuzzyCompare(ear_, ear)) return;
  ear_ = ear;
  update();
  emit outlineChanged();
}

void NotchShape::setBottomRadius(qreal radius) {
  if (qFuzzyCompare(bottomRadius_, radius)) return;
  bottomRadius_ = radius;
  update();
  emit outlineChanged();
}

void NotchShape::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
  emit colorChanged();
}

QPainterPath NotchShape::windowOutline() const {
  // Maps the item's top-left corner into the scene so the outline sits where the item does in the
  // window.
  return notchOutline(QRectF(mapToScene(QPointF(0, 0)), size()), ear_, bottomRadius_);
}

void NotchShape::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(notchOutline(QRectF(QPointF(0, 0), size()), ear_, bottomRadius_), color_);
}

void NotchShape::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry != oldGeometry) emit outlineChanged();
}

namespace {

constexpr double kOpenResponse = 0.3, kOpenDamping = 0.88;

// Seconds until the spring's swing stays within 0.1 % of rest.
double openSeconds() {
  // omega = 2π / 0.3 ≈ 20.94, so the time is ln 1000 / (0.88 × 20.94) ≈ 0.375 s, and open() sets a
  // duration of 375 ms.
  const double omega = 2 * M_PI / kOpenResponse;
  return std::log(1000.0) / (kOpenDamping * omega);
}

qreal openCurve(qreal progress) {
  static const double seconds = openSeconds();
  static const double end = kit::springPosition(kOpenResponse, kOpenDamping, seconds);
  // Dividing by the spring's position at the settle time makes the curve land on exactly 1.
  // Progress at or past 1 returns 1 directly.
  if (progress >= 1) return 1;
  return kit::springPosition(kOpenResponse, kOpenDamping, progress * seconds) / end;
}

}  // namespace

kit::Spring NotchSprings::open() {
  kit::Spring s;
  s.response = kOpenResponse;
  s.damping = kOpenDamping;
  s.duration = int(std::lround(openSeconds() * 1000));
  s.curve.setCustomType(&openCurve);
  return s;
}

kit::Spring NotchSprings::close() { return kit::makeSpring(0.27, 1.0); }

}  // namespace vesh::notch

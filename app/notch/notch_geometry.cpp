/*
 * Centres the notch panel on a screen's top edge and reduces a pointer offset to the cat's gaze,
 * one of -1, 0, 1 per axis.
 */
#include "app/notch/notch_geometry.h"

#include <algorithm>
#include <cmath>

namespace vesh::notch {

NotchLayout notchLayout(const NotchScreen& screen, bool panelExpanded) {
  const QRect& g = screen.geometry;
  // An invalid work area leaves 0, so the height falls back to the 24 minimum.
  const int reserved = screen.available.isValid() ? screen.available.top() - g.top() : 0;
  const int h = std::max(kMinNotchHeight, reserved);
  const int w = kNotchWidth;
  const double midX = g.x() + g.width() / 2.0;

  NotchLayout layout;
  layout.notchSize = QSizeF(w, h);
  // On a 1920-wide screen at x 0 with a 32 band: midX 960, the strip spans 282 from 819, and the
  // cat sits at 960 − 141 + 27.1 = 846.1, y 16.
  layout.catPoint = QPointF(midX - (w + kStripExtra) / 2.0 + kCatInset, g.top() + h / 2.0);
  const QSize size = panelExpanded ? kCardSize : QSize(w + kStripExtra, h);
  layout.frame = QRect(QPoint(int(std::floor(midX - size.width() / 2.0)), g.top()), size);
  return layout;
}

QPoint gaze(QPointF from, QPointF to) {
  const double dx = to.x() - from.x();
  const double dy = to.y() - from.y();
  // For dx 100, dy 30 the distance is about 104 and t about 40, so the gaze is (1, 0).
  const double t = std::max(12.0, 0.38 * std::hypot(dx, dy));
  auto axis = [t](double d) { return d > t ? 1 : d < -t ? -1 : 0; };
  return {axis(dx), axis(dy)};
}

}  // namespace vesh::notch

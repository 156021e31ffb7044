/*
 * Turns a rectangle and two requested corner sizes into the notch's closed outline. clampedCorners
 * first shrinks the ear and radius to fit, so notchOutline's curves never cross.
 */
#include "app/notch/notch_outline.h"

#include <algorithm>

namespace vesh::notch {

OutlineCorners clampedCorners(const QRectF& r, qreal ear, qreal bottomRadius) {
  const qreal e = std::max<qreal>(0, std::min({ear, r.width() / 4, r.height() / 2}));
  // For a 200 by 32 rectangle with ear 6, a radius of 12 stays 12, since (200 - 12) / 2 is 94 and
  // 32 - 6 is 26.
  const qreal b = std::max<qreal>(0, std::min({bottomRadius, (r.width() - 2 * e) / 2, r.height() - e}));
  return {e, b};
}

QPainterPath notchOutline(const QRectF& r, qreal ear, qreal bottomRadius) {
  const auto [e, b] = clampedCorners(r, ear, bottomRadius);
  QPainterPath path;
  // The path runs from the top-left corner, curves in by the ear, goes down the left side, across
  // the bottom and up the right side, then closes along the top.
  path.moveTo(r.left(), r.top());
  path.quadTo(r.left() + e, r.top(), r.left() + e, r.top() + e);
  path.lineTo(r.left() + e, r.bottom() - b);
  path.quadTo(r.left() + e, r.bottom(), r.left() + e + b, r.bottom());
  path.lineTo(r.right() - e - b, r.bottom());
  path.quadTo(r.right() - e, r.bottom(), r.right() - e, r.bottom() - b);
  path.lineTo(r.right() - e, r.top() + e);
  path.quadTo(r.right() - e, r.top(), r.right(), r.top());
  path.closeSubpath();
  return path;
}

}  // namespace vesh::notch

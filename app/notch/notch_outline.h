// The notch's outline: as wide as its rectangle along the top edge, where
// concave "ears" flare into the sides, with rounded bottom corners.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vesh::notch {

struct OutlineCorners {
  qreal ear = 0;
  qreal bottomRadius = 0;
};

// The ear at most a quarter of the width and half the height; the radius at
// most half of what is left of the width and the height below the ear, so the
// path stays valid for any rectangle (none at all for an empty one).
OutlineCorners clampedCorners(const QRectF& r, qreal ear, qreal bottomRadius);

QPainterPath notchOutline(const QRectF& r, qreal ear, qreal bottomRadius);

}  // namespace vesh::notch

// Where the notch sits and where its cat looks, in Qt's global coordinates
// (y grows downwards).
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSizeF>

namespace vesh::notch {

inline constexpr int kNotchWidth = 190;
inline constexpr int kMinNotchHeight = 24;
// The strip is this much wider than the notch: 46 points on each side.
inline constexpr int kStripExtra = 92;
inline constexpr QSize kCardSize{640, 456};
// From the strip's left edge into the cat's drawing: side padding 6, the
// cat's own padding 12, and seven of its 1.3-point pixels.
inline constexpr double kCatInset = 6 + 12 + 9.1;

// A screen's whole area and the part of it windows may use (what the desktop's
// panels leave; under X11 the window manager's work area).
struct NotchScreen {
  QRect geometry;
  QRect available;
};

struct NotchLayout {
  QSizeF notchSize;  // the notch band: w × h
  QPointF catPoint;  // where the gaze is measured from
  QRect frame;       // the panel window
};

// The notch is as tall as the reserved band at the screen's top (at least 24)
// and 190 wide; the panel hangs from the top edge, centred: the strip
// (w + 92) × h, or the card's size while panelExpanded.
NotchLayout notchLayout(const NotchScreen& screen, bool panelExpanded);

// The direction from `from` to `to` as x and y in -1, 0, 1 (y down). A
// component counts only when it is beyond the larger of 12 and 38 % of the
// distance, so the cat looks diagonally only when the pointer roughly is.
QPoint gaze(QPointF from, QPointF to);

}  // namespace vesh::notch

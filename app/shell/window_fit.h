// The dashboard held to its screen: its first size is the one it asks for, no
// larger than the screen's free area, and on a smaller screen its minimum gives
// way too, so the sidebar's foot (the menu, the account) never lies below the
// screen's edge.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QQuickWindow;

namespace vesh::shell {

struct WindowFit {
  QSize size;
  QSize minimum;
};

// The window's size and minimum for `room` (the free area less the frame).
WindowFit fitWindow(QSize wanted, QSize minimum, QSize room);

// Where a frame goes to lie inside `available`: where it is when it does
// already, else moved the least way in (its top-left kept on the area when it
// is larger).
QPoint placeWithin(const QRect& frame, const QRect& available);

// Sizes the window (before it is first shown) from the size and minimum it
// declares, places it when it had to shrink, and holds it to its screen: once
// its frame is known after showing, and whenever its screen or the screen's
// free area changes.
void holdToScreen(QQuickWindow& window);

}  // namespace vesh::shell

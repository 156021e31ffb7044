// What the update window's shape depends on: whether the desktop blends
// translucent windows, and the outline to cut when it does not.
#pragma once

#include <QRegion>
#include <QSize>

namespace vesh::updates {

// True when a compositing manager owns _NET_WM_CM_S<n> of a screen on X11,
// and always on Wayland, whose compositor blends every window. False off
// screen and on X11 without one: translucent pixels would show black there.
bool compositorRunning();

// A rounded rectangle of the given size as a window mask.
QRegion roundedRegion(QSize size, int radius);

}  // namespace vesh::updates

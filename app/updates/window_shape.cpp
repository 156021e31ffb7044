/*
 * Decides whether the desktop blends translucent windows, by the Qt platform name and, on X11, by
 * the compositing-manager selections, and builds the rounded region that stands in for
 * translucency when it does not.
 */
#include "app/updates/window_shape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygon>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vesh::updates {
namespace {

// Checks each screen's _NET_WM_CM_S<n> selection and returns true at the first one that has an
// owner.
bool x11CompositorRunning(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (!setup) return false;
  const int screens = xcb_setup_roots_length(setup);
  for (int n = 0; n < screens; ++n) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(n);
    // Passing 1 asks only for an existing atom, so no atom is created.
    const auto cookie = xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str());
    // xcb replies are malloc'd, hence std::free as the deleter; a null reply (an error) is skipped
    // like a missing atom.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    // An atom nobody ever made has no owner.
    if (!atom || atom->atom == XCB_ATOM_NONE) continue;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    if (owner && owner->owner != XCB_NONE) return true;
  }
  return false;
}

}  // namespace

bool compositorRunning() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(u"wayland")) return true;
  // Any other platform, such as offscreen, counts as not blending.
  if (platform != u"xcb") return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && x11CompositorRunning(connection);
}

QRegion roundedRegion(QSize size, int radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
  // The curve is flattened into a polygon and rounded to whole pixels, so the corners come out
  // stepped.
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace vesh::updates

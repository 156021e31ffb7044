#include "app/notch/notch_window.h"

#include "app/notch/notch_shape.h"
#include "app/platform/log.h"

#include <QGuiApplication>
#include <QSurfaceFormat>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vesh::notch {

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name) {
  std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.constData()), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen number of DISPLAY (":0.1" → 1).
int screenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const int dot = display.lastIndexOf('.');
  const int colon = display.lastIndexOf(':');
  return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

bool hasShapeExtension(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
  return ext && ext->present;
}

void setShape(xcb_connection_t* c, xcb_window_t window, xcb_shape_kind_t kind, const QRegion* region) {
  if (!region) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
    return;
  }
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(size_t(region->rectCount()));
  for (const QRect& r : *region)
    rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                       uint32_t(rects.size()), rects.data());
}

}  // namespace

NotchWindow::NotchWindow() {
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  QSurfaceFormat format = this->format();
  format.setAlphaBufferSize(8);
  setFormat(format);
  setColor(Qt::transparent);
  setTitle(QStringLiteral("Vesh Agent Notch"));
}

bool NotchWindow::compositing() {
  xcb_connection_t* c = connection();
  if (!c) return true;  // not X11: transparency is the platform's business
  static const xcb_atom_t selection = atom(c, "_NET_WM_CM_S" + QByteArray::number(screenNumber()));
  std::unique_ptr<xcb_get_selection_owner_reply_t, Free> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply && reply->owner != XCB_NONE;
}

QRegion NotchWindow::regionOf(const QPainterPath& path) {
  return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

void NotchWindow::setDesktopHints() {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto window = xcb_window_t(winId());
  // Set on the unmapped window; Qt adds its own states to these when it maps it.
  const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STICKY"),
                               atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
  const uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &allDesktops);
}

void NotchWindow::present() {
  // Asked of the X server only when the window comes up (and when it is
  // placed): a round trip on every session list would stall the main thread
  // behind a busy server.
  if (!isVisible()) {
    compositing_ = compositing();
    setDesktopHints();
    show();
  }
  raise();
}

void NotchWindow::place(const QRect& frame, const QPainterPath& input) {
  input_ = input;
  compositing_ = compositing();
  setGeometry(frame);
  applyShapes();
}

void NotchWindow::follow(NotchShape* shape) {
  shape_ = shape;
  connect(shape, &NotchShape::outlineChanged, this, [this] {
    // One update per batch of changes (an animation step moves several at once).
    if (shapesQueued_) return;
    shapesQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
      shapesQueued_ = false;
      applyShapes();
    }, Qt::QueuedConnection);
  });
  applyShapes();
}

void NotchWindow::applyShapes() {
  xcb_connection_t* c = connection();
  if (!c || !hasShapeExtension(c)) return;
  const auto window = xcb_window_t(winId());
  const QRegion input = regionOf(input_);
  setShape(c, window, XCB_SHAPE_SK_INPUT, &input);
  if (shape_ && !compositing_) {
    const QRegion drawn = regionOf(shape_->windowOutline());
    setShape(c, window, XCB_SHAPE_SK_BOUNDING, &drawn);
  } else {
    setShape(c, window, XCB_SHAPE_SK_BOUNDING, nullptr);
  }
  xcb_flush(c);
}

bool NotchWindow::event(QEvent* event) {
  if (event->type() == QEvent::Enter) emit hoverChanged(true);
  else if (event->type() == QEvent::Leave) emit hoverChanged(false);
  const bool handled = QQuickWindow::event(event);
  // A window manager that frames the window copies its input shape to the
  // frame when told of a change; a shape set before it took the window on
  // goes unseen, and the frame's whole rectangle would swallow clicks meant
  // for the windows below. Exposed means managed and mapped: set it again.
  if (event->type() == QEvent::Expose && isExposed()) applyShapes();
  return handled;
}

}  // namespace vesh::notch

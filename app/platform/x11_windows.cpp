/*
 * Gives access to the X window manager's view of top-level windows, through Qt's own X connection
 * when the application runs on xcb or else through a new connection to DISPLAY. open decides which
 * one and whether any, and the constructor takes the first screen's root, where clients() reads
 * _NET_CLIENT_LIST and each window's _NET_WM_PID and activate() sends _NET_ACTIVE_WINDOW. Only a
 * connection made here is owned and disconnected by the destructor. Atoms are looked up on each
 * call, so an unknown atom makes clients() return an empty list and activate() do nothing.
 */
#include "app/platform/x11_windows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesh::platform::x11 {

namespace {

template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

}  // namespace

std::unique_ptr<Windows> Windows::open() {
  // Without a QGuiApplication (a core application or none), this falls through to a connection of
  // its own.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QGuiApplication::platformName() == u"xcb") {
      if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection())
          return std::unique_ptr<Windows>(new Windows(connection, false));
      }
      // On xcb without a native connection this gives up rather than opening a second connection.
      return nullptr;
    }
    // Other platforms, offscreen for instance, fall through to DISPLAY.
    if (QGuiApplication::platformName().startsWith(u"wayland")) return nullptr;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection object even when it fails, so that object is freed here as
  // well.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<Windows>(new Windows(connection, true));
}

Windows::Windows(xcb_connection_t* connection, bool owned) : connection_(connection), owned_(owned) {
  // The first screen's root: the window manager's lists live there.
  if (const xcb_setup_t* setup = xcb_get_setup(connection_)) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem > 0) root_ = screens.data->root;
  }
}

Windows::~Windows() {
  if (owned_) xcb_disconnect(connection_);
}

quint32 Windows::atom(const char* name) const {
  // Only if it exists: no atom is created, so a name that no client has interned yields
  // XCB_ATOM_NONE.
  const auto cookie = xcb_intern_atom(connection_, 1, uint16_t(std::strlen(name)), name);
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<ClientWindow> Windows::clients() const {
  QList<ClientWindow> out;
  const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
  const xcb_atom_t wmPid = atom("_NET_WM_PID");
  // root_ stays 0 when the setup listed no screen.
  if (!root_ || clientList == XCB_ATOM_NONE || wmPid == XCB_ATOM_NONE) return out;

  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
  if (!list || list->format != 32) return out;
  // The value length is in bytes, four per window id.
  const int count = xcb_get_property_value_length(list.get()) / 4;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));

  // Ask for every window's process id before reading any answer.
  std::vector<xcb_get_property_cookie_t> cookies;
  // Sending all requests before reading any reply costs one round trip instead of one per window.
  cookies.reserve(count);
  for (int i = 0; i < count; ++i)
    cookies.push_back(xcb_get_property(connection_, 0, windows[i], wmPid, XCB_ATOM_CARDINAL, 0, 1));
  for (int i = 0; i < count; ++i) {
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection_, cookies[i], nullptr));
    if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) != 4) continue;
    const quint32 value = *static_cast<const quint32*>(xcb_get_property_value(pid.get()));
    // A process id of 0, or one that does not fit in an int, for example 0x80000000, is left out.
    if (value > 0 && value <= quint32(INT_MAX)) out.append({windows[i], int(value)});
  }
  return out;
}

void Windows::activate(quint32 window) const {
  const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
  if (!root_ || active == XCB_ATOM_NONE) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = active;
  event.data.data32[0] = 2;  // source indication: a pager, which window managers obey
  // Together with the pager source above, this asks the window manager to activate without a
  // timestamp check.
  event.data.data32[1] = XCB_CURRENT_TIME;
  event.data.data32[2] = XCB_WINDOW_NONE;
  // Not propagated; the substructure masks reach the window manager's selection on the root.
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  // No reply is awaited, so without the flush the request could wait in the output buffer.
  xcb_flush(connection_);
}

}  // namespace vesh::platform::x11

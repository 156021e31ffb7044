/*
 * Reports whether the X server offers DRI3 or DRI2, read as a sign of direct rendering; nullopt
 * when there is no QGuiApplication or it is not connected to X11.
 */
#include "app/platform/graphics.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace vesh::platform {

std::optional<bool> x11DirectRendering() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  std::array<xcb_query_extension_cookie_t, 2> cookies{};
  const char* names[] = {"DRI3", "DRI2"};
  // Both queries go out before either reply is awaited, so their round trips overlap.
  for (std::size_t i = 0; i < cookies.size(); ++i)
    cookies[i] = xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
  bool present = false;
  for (auto cookie : cookies) {
    // A failed query yields a null reply, read as absent; xcb replies are released with free.
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
    present = present || (reply && reply->present);
    std::free(reply);
  }
  return present;
}

}  // namespace vesh::platform

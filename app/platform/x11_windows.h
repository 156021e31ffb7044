// Top-level windows as the window manager lists them (_NET_CLIENT_LIST with
// each one's _NET_WM_PID), and asking it to bring one forward.
#pragma once

#include <QList>

#include <memory>

struct xcb_connection_t;

namespace vesh::platform::x11 {

struct ClientWindow {
  quint32 window = 0;
  int pid = 0;
};

class Windows {
 public:
  // Qt's own connection when the application runs on xcb, else one of its
  // own to DISPLAY; none off X11.
  static std::unique_ptr<Windows> open();
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  // In the window manager's order; windows without a process id are left out.
  QList<ClientWindow> clients() const;
  // _NET_ACTIVE_WINDOW to the root window, as a pager would ask.
  void activate(quint32 window) const;

 private:
  Windows(xcb_connection_t* connection, bool owned);
  quint32 atom(const char* name) const;
  xcb_connection_t* connection_;
  bool owned_;
  quint32 root_ = 0;
};

}  // namespace vesh::platform::x11

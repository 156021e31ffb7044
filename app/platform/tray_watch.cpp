#include "app/platform/tray_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QList>
#include <QMetaObject>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vesh::platform {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, MallocFree>;

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>, announces
// itself with a MANAGER message on the root window (Qt already listens there),
// and leaves when the selection's window is destroyed, which is seen by asking
// for structure events on that window, as Qt's own tray code does.
struct TrayWatch::X11 final : QAbstractNativeEventFilter {
  TrayWatch* owner = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_atom_t manager = XCB_ATOM_NONE;
  QList<xcb_atom_t> selections;  // one per screen
  QList<xcb_window_t> hosts;     // the selections' owners being watched

  X11(TrayWatch* watch, xcb_connection_t* x) : owner(watch), connection(x) {
    manager = atom(connection, "MANAGER");
    int screens = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) ++screens;
    for (int i = 0; i < screens; ++i) selections << atom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(i));
    watchHosts();
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  // Watches the window of every selection's owner for its end.
  void watchHosts() {
    hosts.clear();
    for (xcb_atom_t selection : selections) {
      if (selection == XCB_ATOM_NONE) continue;
      const Reply<xcb_get_selection_owner_reply_t> reply(
          xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
      if (!reply || reply->owner == XCB_WINDOW_NONE) continue;
      const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      // Checked: a window already gone is an answer here, not an error in the log.
      const Reply<xcb_generic_error_t> error(xcb_request_check(
          connection, xcb_change_window_attributes_checked(connection, reply->owner, XCB_CW_EVENT_MASK, &mask)));
      if (!error) hosts << reply->owner;
    }
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->type == manager && m->format == 32 && selections.contains(m->data.data32[1])) announce();
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (hosts.contains(d->window)) announce();
        break;
      }
      default: break;
    }
    return false;  // Qt's tray code needs them as well
  }

  void announce() {
    QMetaObject::invokeMethod(owner, [this] {
      watchHosts();
      emit owner->changed();
    }, Qt::QueuedConnection);
  }
};

TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() == u"xcb")
    if (auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x && x->connection())
      x11_ = std::make_unique<X11>(this, x->connection());

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* watcher = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayWatch::changed, Qt::QueuedConnection);
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    bus.connect(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, QString::fromLatin1(signal), this,
                SLOT(announce()));
}

TrayWatch::~TrayWatch() = default;

void TrayWatch::announce() { QMetaObject::invokeMethod(this, &TrayWatch::changed, Qt::QueuedConnection); }

}  // namespace vesh::platform

/*
 * Reports pointer motion on X11 by selecting XInput 2 raw motion events on every screen's root
 * window and catching them in a native event filter installed on the application. The constructor
 * makes that selection, and installs State as the filter only when every root accepts it. The
 * filter turns each burst of raw events into one queued moved() on the owner. The destructor
 * removes the filter and clears the selection.
 */
#include "app/platform/pointer_motion.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace vesh::platform {

// Shared by the constructor, the filter and the destructor. connection stays null unless the
// selection succeeded, and available() reads only that.
struct PointerMotion::State final : QAbstractNativeEventFilter {
  PointerMotion* owner = nullptr;
  xcb_connection_t* connection = nullptr;
  uint8_t opcode = 0;
  bool pending = false;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; masking it off lets such
    // events match as well.
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != opcode || generic->event_type != XCB_INPUT_RAW_MOTION) return false;
    // Raw events come at the device's rate; one report per turn is plenty.
    if (!pending) {
      // pending stays true until the queued call runs on the owner's event loop, so every raw
      // event arriving in between collapses into one moved().
      pending = true;
      QMetaObject::invokeMethod(owner, [this] {
        pending = false;
        emit owner->moved();
      }, Qt::QueuedConnection);
    }
    return true;  // ours alone: Qt selected none on the root window
  }
};

PointerMotion::PointerMotion(QObject* parent) : QObject(parent), state_(std::make_unique<State>()) {
  state_->owner = this;
  if (QGuiApplication::platformName() != u"xcb") return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  if (!extension || !extension->present) return;
  // Qt has told the server which XInput 2 version it speaks on this
  // connection; a server without XInput 2 refuses the selection below.

  struct {
    xcb_input_event_mask_t head;
    // One 32-bit mask word follows the header, whose mask length of 1 counts words.
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, it.data->root, 1, &mask.head)),
        &std::free);
    // A refused root returns before connection is set, so the filter is never installed and
    // available() stays false.
    if (error) return;
  }
  state_->connection = connection;
  state_->opcode = extension->major_opcode;
  QCoreApplication::instance()->installNativeEventFilter(state_.get());
}

PointerMotion::~PointerMotion() {
  // A null connection means nothing was selected, so there is nothing to undo.
  if (!state_->connection || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->removeNativeEventFilter(state_.get());
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } none{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(state_->connection)); it.rem; xcb_screen_next(&it))
    xcb_input_xi_select_events(state_->connection, it.data->root, 1, &none.head);
  // xcb only queues these requests; the flush sends them to the server now.
  xcb_flush(state_->connection);
}

bool PointerMotion::available() const { return state_->connection != nullptr; }

}  // namespace vesh::platform

#include "app/platform/hot_keys.h"

#include "app/platform/log.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace vesh::platform {

namespace {

// Latin-1 keysyms equal their code points.
constexpr xcb_keysym_t kKeysymY = 0x0079;
constexpr xcb_keysym_t kKeysymN = 0x006e;

struct Combination {
  ApprovalHotKeys::Key key;
  xcb_keysym_t keysym;
  uint16_t modifiers;
};

constexpr Combination kCombinations[] = {
    {ApprovalHotKeys::Key::Allow, kKeysymY, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
    {ApprovalHotKeys::Key::AlwaysAllow, kKeysymY, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
    {ApprovalHotKeys::Key::Deny, kKeysymN, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
};

// Modifiers in the order people write them; Mod1 is Alt.
QStringList combinationCaps(const Combination& combination) {
  QStringList caps;
  if (combination.modifiers & XCB_MOD_MASK_SHIFT) caps << QStringLiteral("Shift");
  if (combination.modifiers & XCB_MOD_MASK_CONTROL) caps << QStringLiteral("Ctrl");
  if (combination.modifiers & XCB_MOD_MASK_1) caps << QStringLiteral("Alt");
  caps << QString(QChar(char16_t(combination.keysym))).toUpper();
  return caps;
}

// Caps Lock and Num Lock (Mod2) change the modifier state but not the key
// meant, so every combination is grabbed with each of their states too.
constexpr uint16_t kIgnoredModifiers = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kKeyModifiers = 0xff;  // the state's bits above are pointer buttons

struct KeySymbolsFree {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* x11Connection() {
  if (QGuiApplication::platformName() != u"xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

QList<xcb_window_t> rootWindows(xcb_connection_t* connection) {
  QList<xcb_window_t> roots;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
    roots << it.data->root;
  return roots;
}

}  // namespace

// Named, not anonymous: State holds them, and State is not in an unnamed namespace.
namespace hot_keys {

struct Grab {
  xcb_window_t root;
  xcb_keycode_t keycode;
  uint16_t modifiers;  // without the lock variants
};

struct HeldKey {
  ApprovalHotKeys::Key key;
  QList<Grab> grabs;
};

}  // namespace hot_keys

using hot_keys::Grab;
using hot_keys::HeldKey;

struct ApprovalHotKeys::State final : QAbstractNativeEventFilter {
  ApprovalHotKeys* owner = nullptr;
  xcb_connection_t* connection = nullptr;
  QList<HeldKey> held;
  Handler handler;
  // Counts registrations and releases; a press queued under an older value
  // is not delivered.
  quint64 generation = 0;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (held.isEmpty() || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const uint16_t modifiers = press->state & kKeyModifiers & ~kIgnoredModifiers;
    for (const HeldKey& heldKey : held) {
      for (const Grab& grab : heldKey.grabs) {
        if (grab.root != press->event || grab.keycode != press->detail || grab.modifiers != modifiers) continue;
        deliverLater(heldKey.key);
        return true;
      }
    }
    return false;
  }

  // The handler runs outside the event filter, on a later turn of the loop.
  void deliverLater(Key key) {
    QMetaObject::invokeMethod(
        owner,
        [this, key, queuedUnder = generation] {
          if (queuedUnder != generation || !handler) return;
          const Handler call = handler;  // the handler may unregister or replace itself
          call(key);
        },
        Qt::QueuedConnection);
  }

  // Grabs one combination with all its lock variants on every root. When any
  // grab is refused (another client holds it) the combination is given up
  // entirely, so it behaves the same with and without Num Lock.
  QList<Grab> grab(xcb_key_symbols_t* symbols, const Combination& combination) {
    std::unique_ptr<xcb_keycode_t, MallocFree> keycodes(xcb_key_symbols_get_keycode(symbols, combination.keysym));
    QList<Grab> wanted;
    for (xcb_window_t root : rootWindows(connection))
      for (const xcb_keycode_t* code = keycodes.get(); code && *code != XCB_NO_SYMBOL; ++code)
        wanted << Grab{root, *code, combination.modifiers};

    QList<xcb_void_cookie_t> cookies;
    for (const Grab& g : wanted)
      for (uint16_t lock : kLockVariants)
        cookies << xcb_grab_key_checked(connection, 0, g.root, g.modifiers | lock, g.keycode, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
      std::unique_ptr<xcb_generic_error_t, MallocFree> error(xcb_request_check(connection, cookie));
      if (error) refused = true;
    }
    if (refused) {
      // Ungrabbing a variant we did not get leaves the other client's grab alone.
      release(wanted);
      return {};
    }
    return wanted;
  }

  void release(const QList<Grab>& grabs) {
    for (const Grab& g : grabs)
      for (uint16_t lock : kLockVariants) xcb_ungrab_key(connection, g.keycode, g.root, g.modifiers | lock);
  }
};

ApprovalHotKeys::ApprovalHotKeys(QObject* parent) : QObject(parent), state_(std::make_unique<State>()) {
  state_->owner = this;
  state_->connection = x11Connection();
  if (state_->connection) QCoreApplication::instance()->installNativeEventFilter(state_.get());
}

ApprovalHotKeys::~ApprovalHotKeys() {
  unregister();
  if (state_->connection && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(state_.get());
}

bool ApprovalHotKeys::available() const { return state_->connection != nullptr; }

void ApprovalHotKeys::registerKeys(Handler handler) {
  State& s = *state_;
  if (!s.connection) return;
  ++s.generation;
  s.handler = std::move(handler);
  if (!s.held.isEmpty()) return;

  std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(s.connection));
  if (!symbols) return;
  for (const Combination& combination : kCombinations) {
    QList<Grab> grabs = s.grab(symbols.get(), combination);
    if (grabs.isEmpty()) {
      // Debug only: with nothing held every registration tries again.
      qCDebug(lcEngine) << "approval hot key" << combinationCaps(combination).join(u'+')
                        << "is held by another program or not on the keyboard; skipped";
      continue;
    }
    s.held << HeldKey{combination.key, std::move(grabs)};
  }
  xcb_flush(s.connection);
  // The X server has them now (each grab was checked); tests press keys after this.
  if (!s.held.isEmpty()) qCDebug(lcEngine) << "approval hot keys held:" << s.held.size();
}

void ApprovalHotKeys::unregister() {
  State& s = *state_;
  ++s.generation;
  s.handler = nullptr;
  if (s.held.isEmpty()) return;
  if (!QCoreApplication::instance()) {  // the connection went with the application, and the grabs with it
    s.held.clear();
    return;
  }
  for (const HeldKey& heldKey : s.held) s.release(heldKey.grabs);
  s.held.clear();
  xcb_flush(s.connection);
}

QList<ApprovalHotKeys::Key> ApprovalHotKeys::held() const {
  QList<Key> keys;
  for (const HeldKey& heldKey : state_->held) keys << heldKey.key;
  return keys;
}

QStringList approvalKeyCaps(ApprovalHotKeys::Key key) {
  for (const Combination& combination : kCombinations)
    if (combination.key == key) return combinationCaps(combination);
  return {};
}

}  // namespace vesh::platform

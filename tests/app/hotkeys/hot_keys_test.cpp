// The approval keys under Xvfb, pressed with xdotool (real X key events through
// the server). A second X connection plays the other program that may hold a
// combination; a focused window of this test plays the program that gets the
// keys back.
#include "app/platform/hot_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using vesh::platform::ApprovalHotKeys;
using Key = ApprovalHotKeys::Key;

namespace {

constexpr int kWait = 60'000;
constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

QString name(Key key) {
  switch (key) {
    case Key::Allow: return "allow";
    case Key::AlwaysAllow: return "always allow";
    case Key::Deny: return "deny";
  }
  return "?";
}

QStringList names(const QList<Key>& keys) {
  QStringList out;
  for (Key key : keys) out << name(key);
  return out;
}

struct Recorder {
  QList<Key> keys;
  ApprovalHotKeys::Handler handler() {
    return [this](Key key) { keys << key; };
  }
};

// Sends the key presses (separated by spaces) through the X server and returns
// once they were sent.
void press(const QString& keys) {
  QCOMPARE(QProcess::execute("xdotool", QStringList{"key", "--delay", "30"} + keys.split(' ')), 0);
}

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// This test's own X connection: reads the lock state, and plays the other
// program that grabs a combination first.
class OtherClient {
 public:
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  // Lets go of its grabs and waits until the server has done so, so that a
  // grab right after cannot race the server's clean-up of a closed connection.
  ~OtherClient() {
    xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    xcb_disconnect(connection_);
  }

  bool ok() const { return !xcb_connection_has_error(connection_); }

  uint16_t modifierState() {
    std::unique_ptr<xcb_query_pointer_reply_t, Free> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return reply ? reply->mask : 0;
  }

  bool grab(xcb_keysym_t keysym, uint16_t modifiers) {
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection_),
                                                                                  &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, Free> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    if (!codes || *codes == XCB_NO_SYMBOL) return false;
    std::unique_ptr<xcb_generic_error_t, Free> error(xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, *codes, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC)));
    return !error;
  }

  // Key presses this connection received so far.
  int presses() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS) ++presses_;
      std::free(event);
    }
    return presses_;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  int presses_ = 0;
};

// A program's focused window: records the key combinations it receives.
class KeyWindow : public QRasterWindow {
 public:
  QStringList keys;

  [[nodiscard]] bool showFocused() {
    resize(200, 100);
    show();
    requestActivate();
    return QTest::qWaitFor([this] { return isActive(); }, kWait);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Y || event->key() == Qt::Key_N)
      keys << QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
  }
};

class HotKeysTest : public QObject {
  Q_OBJECT
 private:
  OtherClient probe_;

  void setLock(const char* keyName, uint16_t mask, bool on) {
    if (bool(probe_.modifierState() & mask) != on) press(keyName);
    QTRY_COMPARE_WITH_TIMEOUT(bool(probe_.modifierState() & mask), on, kWait);
  }
  void setNumLock(bool on) { setLock("Num_Lock", XCB_MOD_MASK_2, on); }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY(probe_.ok());
  }

  void cleanup() {
    setNumLock(false);
    setLock("Caps_Lock", XCB_MOD_MASK_LOCK, false);
  }

  // Each combination reaches the handler as its own choice (Shift+Ctrl+Alt+Y
  // is not taken for Ctrl+Alt+Y), whatever the lock keys' state; the caps
  // shown for that choice name the keys pressed.
  void eachCombinationGivesItsChoice_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<Key>("expected");
    QTest::addColumn<QString>("lock");
    for (const char* lock : {"no lock", "Num_Lock", "Caps_Lock"}) {
      QTest::addRow("allow %s", lock) << "ctrl+alt+y" << Key::Allow << lock;
      QTest::addRow("always allow %s", lock) << "shift+ctrl+alt+y" << Key::AlwaysAllow << lock;
      QTest::addRow("deny %s", lock) << "ctrl+alt+n" << Key::Deny << lock;
    }
  }
  void eachCombinationGivesItsChoice() {
    QFETCH(QString, keys);
    QFETCH(Key, expected);
    QFETCH(QString, lock);
    if (lock == "Num_Lock") setNumLock(true);
    if (lock == "Caps_Lock") setLock("Caps_Lock", XCB_MOD_MASK_LOCK, true);

    ApprovalHotKeys hotKeys;
    QVERIFY(hotKeys.available());
    Recorder recorder;
    hotKeys.registerKeys(recorder.handler());
    QCOMPARE(hotKeys.held(), (QList<Key>{Key::Allow, Key::AlwaysAllow, Key::Deny}));

    press(keys);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.keys.isEmpty(), kWait);
    QCOMPARE(names(recorder.keys), QStringList{name(expected)});
    QCOMPARE(vesh::platform::approvalKeyCaps(expected).join('+').toLower(), keys);
  }

  // A second registration grabs nothing more: each press arrives once, at the
  // newer handler only; one unregister gives every key back.
  void registerTwiceGrabsOnce() {
    KeyWindow window;
    QVERIFY(window.showFocused());

    ApprovalHotKeys hotKeys;
    Recorder first, second;
    hotKeys.registerKeys(first.handler());
    hotKeys.registerKeys(second.handler());
    QCOMPARE(hotKeys.held(), (QList<Key>{Key::Allow, Key::AlwaysAllow, Key::Deny}));

    press("ctrl+alt+y ctrl+alt+n");
    QTRY_COMPARE_WITH_TIMEOUT(second.keys.size(), 2, kWait);
    QCOMPARE(names(second.keys), (QStringList{"allow", "deny"}));
    QVERIFY(first.keys.isEmpty());

    hotKeys.unregister();
    QVERIFY(hotKeys.held().isEmpty());
    press("ctrl+alt+y shift+ctrl+alt+y ctrl+alt+n");
    QTRY_COMPARE_WITH_TIMEOUT(window.keys.size(), 3, kWait);
    QCOMPARE(window.keys, (QStringList{"Ctrl+Alt+Y", "Ctrl+Alt+Shift+Y", "Ctrl+Alt+N"}));
    QCOMPARE(second.keys.size(), 2);
  }

  // While held, the keys go to the handler and not to the focused window;
  // after unregister the window gets Ctrl+Alt+Y again, with Num Lock too.
  void unregisterGivesKeysBack() {
    KeyWindow window;
    QVERIFY(window.showFocused());

    ApprovalHotKeys hotKeys;
    Recorder recorder;
    hotKeys.registerKeys(recorder.handler());
    press("ctrl+alt+y");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.keys.size(), 1, kWait);

    hotKeys.unregister();
    press("ctrl+alt+y");
    QTRY_COMPARE_WITH_TIMEOUT(window.keys.size(), 1, kWait);
    setNumLock(true);
    press("ctrl+alt+y");
    QTRY_COMPARE_WITH_TIMEOUT(window.keys.size(), 2, kWait);
    QCOMPARE(window.keys, (QStringList{"Ctrl+Alt+Y", "Ctrl+Alt+Y"}));
    QCOMPARE(names(recorder.keys), QStringList{"allow"});
  }

  // Two presses read in one go: the first one's handler releases the keys (the
  // request was answered, the card closed) or hands them to a new handler (the
  // next request). The second press, already taken from X, reaches neither.
  void pressesAfterUnregisterReachNoHandler_data() {
    QTest::addColumn<bool>("registerAgain");
    QTest::newRow("unregister") << false;
    QTest::newRow("unregister and register a new handler") << true;
  }
  void pressesAfterUnregisterReachNoHandler() {
    QFETCH(bool, registerAgain);
    ApprovalHotKeys hotKeys;
    QList<Key> first;
    Recorder second;
    hotKeys.registerKeys([&](Key key) {
      first << key;
      hotKeys.unregister();
      if (registerAgain) hotKeys.registerKeys(second.handler());
    });

    press("ctrl+alt+y ctrl+alt+n");
    // Both presses are in the application's queue before its event loop runs again.
    auto* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty(), kWait);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(names(first), QStringList{"allow"});
    QCOMPARE(names(second.keys), QStringList{});
    QCOMPARE(hotKeys.held().size(), registerAgain ? 3 : 0);
  }

  // Another program holds Ctrl+Alt+N (in one lock state only): that
  // combination is left to it in every lock state, the other two still work,
  // and once it lets go a new registration takes all three.
  void combinationHeldElsewhereIsSkipped_data() {
    QTest::addColumn<bool>("otherWithNumLock");
    QTest::newRow("other holds it without Num Lock") << false;
    QTest::newRow("other holds it with Num Lock") << true;
  }
  void combinationHeldElsewhereIsSkipped() {
    QFETCH(bool, otherWithNumLock);
    Recorder recorder;
    ApprovalHotKeys hotKeys;
    {
      OtherClient other;
      QVERIFY(other.ok());
      QVERIFY(other.grab(0x006e, kCtrlAlt | (otherWithNumLock ? XCB_MOD_MASK_2 : 0)));

      hotKeys.registerKeys(recorder.handler());
      QCOMPARE(hotKeys.held(), (QList<Key>{Key::Allow, Key::AlwaysAllow}));

      setNumLock(otherWithNumLock);
      press("ctrl+alt+n");
      QTRY_COMPARE_WITH_TIMEOUT(other.presses(), 1, kWait);

      setNumLock(!otherWithNumLock);
      press("ctrl+alt+n ctrl+alt+y shift+ctrl+alt+y");
      QTRY_COMPARE_WITH_TIMEOUT(recorder.keys.size(), 2, kWait);
      QCOMPARE(names(recorder.keys), (QStringList{"allow", "always allow"}));
      QCOMPARE(other.presses(), 1);
    }

    hotKeys.unregister();
    recorder.keys.clear();
    hotKeys.registerKeys(recorder.handler());
    QCOMPARE(hotKeys.held(), (QList<Key>{Key::Allow, Key::AlwaysAllow, Key::Deny}));
    press("ctrl+alt+n");
    QTRY_COMPARE_WITH_TIMEOUT(names(recorder.keys), QStringList{"deny"}, kWait);
  }
};

}  // namespace

QTEST_MAIN(HotKeysTest)
#include "hot_keys_test.moc"

// The update window on an X display: cut to its outline while no compositor
// runs, translucent once one owns the screen's compositing selection.
#include "app/updates/window_shape.h"
#include "support.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace support;

namespace {

// Stands in for a compositing manager: it owns _NET_WM_CM_S0 while it lives.
class CompositorSelection {
 public:
  CompositorSelection() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_WM_CM_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (atom) xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
    xcb_aux_sync();
  }
  ~CompositorSelection() { xcb_disconnect(connection_); }

 private:
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

const AppVersion kRunning{42, QStringLiteral("1.4.0")};

}  // namespace

class X11WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

  void withoutCompositor() {
    QVERIFY(!vesh::updates::compositorRunning());
    UpdatesFixture fixture(kRunning);
    fixture.updates->show({PromptKind::UpToDate, {}, {}});
    QQuickWindow* window = fixture.updates->window();
    QVERIFY(QTest::qWaitForWindowExposed(window, 60'000));
    QCOMPARE(window->property("translucent").toBool(), false);
    QCOMPARE(window->color().alpha(), 255);
    // Cut to the rounded card: the corners are out, the middle of each edge in.
    const QRegion mask = window->mask();
    QVERIFY(!mask.isEmpty());
    QVERIFY(!mask.contains(QPoint(1, 1)));
    QVERIFY(!mask.contains(QPoint(window->width() - 2, window->height() - 2)));
    QVERIFY(mask.contains(QPoint(window->width() / 2, 1)));
    QVERIFY(mask.contains(QPoint(1, window->height() / 2)));
    // Centred on the primary screen of the display.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT((window->geometry().center() - area.center()).manhattanLength() <= 2, 60'000);
  }

  void withCompositor() {
    CompositorSelection compositor;
    QVERIFY(vesh::updates::compositorRunning());
    UpdatesFixture fixture(kRunning);
    fixture.updates->show({PromptKind::UpToDate, {}, {}});
    QQuickWindow* window = fixture.updates->window();
    QVERIFY(QTest::qWaitForWindowExposed(window, 60'000));
    QCOMPARE(window->property("translucent").toBool(), true);
    QCOMPARE(window->color().alpha(), 0);
    QVERIFY(window->mask().isEmpty());
    QCOMPARE(window->format().alphaBufferSize(), 8);
  }
};

QTEST_MAIN(X11WindowTest)
#include "x11_window_test.moc"

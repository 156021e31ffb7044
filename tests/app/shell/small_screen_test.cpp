// The dashboard on a screen smaller than the size it asks for (Xvfb at
// 1366x768 under openbox, no tray host): the whole window, frame included,
// lies on the screen and the sidebar's foot (the menu row, the account chip)
// is in view. The sizing and placing rules alone, for other screens.
#include "app/model/app_model.h"
#include "app/shell/shell.h"
#include "app/shell/window_fit.h"

#include <QApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

using namespace vesh::app;
using namespace vesh::shell;

namespace {

constexpr int kWait = 60'000;
const QSize kWanted(1380, 880);
const QSize kMinimum(1180, 760);

QQuickItem* find(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find(child, name)) return found;
  return nullptr;
}

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // room: the screen's free area less the window's frame.
  void fit_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("1920x1080") << QSize(1920, 1050) << kWanted << kMinimum;
    QTest::newRow("1366x768 with a panel and a title bar") << QSize(1366, 708) << QSize(1366, 708)
                                                           << QSize(1180, 708);
    QTest::newRow("1920x1080 at a scale of 1.5") << QSize(1280, 690) << QSize(1280, 690) << QSize(1180, 690);
    QTest::newRow("1024x768 with a title bar") << QSize(1024, 738) << QSize(1024, 738) << QSize(1024, 738);
    QTest::newRow("1024x600") << QSize(1024, 570) << QSize(1024, 570) << QSize(1024, 570);
    QTest::newRow("exactly the size asked for") << kWanted << kWanted << kMinimum;
    QTest::newRow("nothing free") << QSize(0, 0) << QSize(320, 240) << QSize(320, 240);
  }

  void fit() {
    QFETCH(QSize, room);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    const WindowFit fit = fitWindow(kWanted, kMinimum, room);
    QCOMPARE(fit.size, size);
    QCOMPARE(fit.minimum, minimum);
  }

  void place_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    const QRect screen(0, 32, 1366, 736);  // below a top panel
    QTest::newRow("inside stays") << QRect(10, 40, 800, 600) << screen << QPoint(10, 40);
    QTest::newRow("under the panel") << QRect(10, 0, 800, 600) << screen << QPoint(10, 32);
    QTest::newRow("past the bottom edge") << QRect(100, 300, 1000, 700) << screen << QPoint(100, 68);
    QTest::newRow("past the right edge") << QRect(900, 40, 800, 600) << screen << QPoint(566, 40);
    QTest::newRow("left of the screen") << QRect(-50, 40, 800, 600) << screen << QPoint(0, 40);
    QTest::newRow("larger than the area: top-left on it") << QRect(-20, -20, 1400, 900) << screen << QPoint(0, 32);
    QTest::newRow("second screen") << QRect(1800, 900, 800, 600) << QRect(1366, 0, 1920, 1080)
                                   << QPoint(1800, 480);
  }

  void place() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(placeWithin(frame, available), topLeft);
  }

  // The real dashboard on the small screen.
  void dashboardFitsTheScreen() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    Preferences preferences;
    AppModel model(preferences, false);
    Shell shell(model);
    shell.start({});
    QQuickWindow* window = shell.dashboard();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window, kWait));
    const QRect available = window->screen()->availableGeometry();
    QCOMPARE(window->screen()->geometry().size(), QSize(1366, 768));
    // The whole window, frame and all, once the window manager has framed it.
    QTRY_VERIFY_WITH_TIMEOUT(window->frameMargins().top() > 0 && available.contains(window->frameGeometry()), kWait);
    QVERIFY(window->height() < kMinimum.height());
    QVERIFY(window->minimumHeight() <= window->height());

    // The sidebar's foot inside the window.
    QQuickItem* menuRow = nullptr;
    QQuickItem* chip = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menuRow = find(window->contentItem(), "appMenuRow")) &&
                                 (chip = find(window->contentItem(), "userChip")),
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(menuRow->isVisible(), kWait);
    // Laid out for the window's size once its resize has gone through.
    auto where = [window](QQuickItem* item) {
      const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      return QStringLiteral("%1 at %2,%3 %4x%5 in a window of %6x%7")
          .arg(item->objectName())
          .arg(rect.x())
          .arg(rect.y())
          .arg(rect.width())
          .arg(rect.height())
          .arg(window->width())
          .arg(window->height());
    };
    auto inView = [window](QQuickItem* item) {
      const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      return item->height() > 0 && window->contentItem()->height() == window->height() &&
             QRectF(0, 0, window->width(), window->height()).contains(rect);
    };
    for (QQuickItem* item : {menuRow, chip})
      QTRY_VERIFY2_WITH_TIMEOUT(inView(item), qPrintable(where(item)), kWait);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SmallScreenTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "small_screen_test.moc"

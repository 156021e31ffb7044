// Where the panel sits, where the cat looks, the outline's corners and what
// the strip shows: tables of cases against the pure functions.
#include "app/model/choices.h"
#include "app/notch/notch_geometry.h"
#include "app/notch/notch_outline.h"
#include "app/notch/notch_status.h"

#include <QTest>

using namespace vesh::notch;
using vesh::app::SessionStatus;

// Each _data slot adds named rows whose columns the matching slot fetches by name, so a new case
// is one more row and a failure names its row.
class GeometryTest : public QObject {
  Q_OBJECT

 private slots:
  // Screen, work area and expansion are the inputs; notch size, cat point and frame are the
  // expectations. The card rows centre a 640-wide frame the same way: 960 - 320 = 640.
  void layout_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("panelExpanded");
    QTest::addColumn<QSizeF>("notch");
    QTest::addColumn<QPointF>("cat");
    QTest::addColumn<QRect>("frame");
    const QRect hd(0, 0, 1920, 1080);
    // Centre 960; the strip 282 wide starts at 819, the cat 27.1 into it.
    QTest::newRow("bare screen") << hd << hd << false << QSizeF(190, 24) << QPointF(846.1, 12)
                                 << QRect(819, 0, 282, 24);
    // Expanding changes only the frame; the notch size and cat point stay the strip's.
    QTest::newRow("bare screen, card") << hd << hd << true << QSizeF(190, 24) << QPointF(846.1, 12)
                                       << QRect(640, 0, 640, 456);
    // A top inset above 24 becomes the notch height, 32 here, and the cat sits at half of it, 16.
    QTest::newRow("32 px top bar") << hd << QRect(0, 32, 1920, 1048) << false << QSizeF(190, 32)
                                   << QPointF(846.1, 16) << QRect(819, 0, 282, 32);
    // An inset under 24 is ignored, and the height stays 24.
    QTest::newRow("thin top bar still 24") << hd << QRect(0, 20, 1920, 1060) << false << QSizeF(190, 24)
                                           << QPointF(846.1, 12) << QRect(819, 0, 282, 24);
    // Only the top inset counts. The offset row below works from its own origin: centre 1920 +
    // 1280 = 3200, card left 3200 - 320 = 2880, notch height 236 - 200 = 36, cat y 200 + 18 = 218.
    QTest::newRow("bottom and side panels only") << hd << QRect(48, 0, 1872, 1040) << false << QSizeF(190, 24)
                                                 << QPointF(846.1, 12) << QRect(819, 0, 282, 24);
    // A primary screen right of and below another one's origin.
    QTest::newRow("screen changed to an offset one")
        << QRect(1920, 200, 2560, 1440) << QRect(1920, 236, 2560, 1404) << true << QSizeF(190, 36)
        << QPointF(3200 - 141 + 27.1, 218) << QRect(2880, 200, 640, 456);
    // Half of 1365 is 682.5. The cat keeps the fraction, while the frame's left edge, 541.5, is
    // rounded down to 541.
    QTest::newRow("odd width rounds left") << QRect(0, 0, 1365, 768) << QRect(0, 0, 1365, 768) << false
                                           << QSizeF(190, 24) << QPointF(682.5 - 141 + 27.1, 12)
                                           << QRect(541, 0, 282, 24);
    // An empty work area gives the bare-screen result.
    QTest::newRow("no work area reported") << hd << QRect() << false << QSizeF(190, 24) << QPointF(846.1, 12)
                                           << QRect(819, 0, 282, 24);
  }
  void layout() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(bool, panelExpanded);
    const NotchLayout l = notchLayout({screen, available}, panelExpanded);
    QTEST(l.notchSize, "notch");
    QFETCH(QPointF, cat);
    // Compared with qFuzzyCompare rather than QTEST, since sums such as 819 + 27.1 need not come
    // out exact in floating point.
    QVERIFY2(qFuzzyCompare(l.catPoint.x(), cat.x()) && qFuzzyCompare(l.catPoint.y(), cat.y()),
             qPrintable(QStringLiteral("%1,%2").arg(l.catPoint.x()).arg(l.catPoint.y())));
    QTEST(l.frame, "frame");
  }

  // The gaze is -1, 0 or 1 on each axis. Horizontally the pointer must be strictly beyond 12, so
  // exactly 12 stays 0. The row names give the threshold the vertical part is measured against: 20
  // is under 38.8 and keeps y at 0, while 100 is over 53.7 and gives 1.
  void gaze_data() {
    QTest::addColumn<QPointF>("offset");  // pointer minus cat, y down
    QTest::addColumn<QPoint>("gaze");
    QTest::newRow("on the cat") << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("10 right: within 12") << QPointF(10, 0) << QPoint(0, 0);
    QTest::newRow("exactly 12 right: not beyond") << QPointF(12, 0) << QPoint(0, 0);
    QTest::newRow("just beyond 12 right") << QPointF(12.01, 0) << QPoint(1, 0);
    QTest::newRow("100 right, 20 below: threshold 38.8") << QPointF(100, 20) << QPoint(1, 0);
    QTest::newRow("100 right, 100 below: threshold 53.7") << QPointF(100, 100) << QPoint(1, 1);
    QTest::newRow("100 right, 100 above") << QPointF(100, -100) << QPoint(1, -1);
    QTest::newRow("far left, a little above") << QPointF(-400, -60) << QPoint(-1, 0);
    QTest::newRow("straight below") << QPointF(0, 300) << QPoint(0, 1);
    QTest::newRow("below left diagonal") << QPointF(-50, 40) << QPoint(-1, 1);
  }
  void gaze() {
    QFETCH(QPointF, offset);
    // The bare screen's cat point; the pointer is built as cat plus offset, so each row reads as a
    // position relative to the cat.
    const QPointF cat(846.1, 12);
    QTEST(vesh::notch::gaze(cat, cat + offset), "gaze");
  }

  // In these rows the clamp keeps both values within half the height (10 tall gives 5) and holds
  // the ear to a quarter of the width (20 wide gives 5). Empty, zero-height or negative requests
  // all become 0.
  void corners_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("ear");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("e");
    QTest::addColumn<qreal>("b");
    QTest::newRow("strip 24 tall: no clamp bites") << QRectF(0, 0, 282, 24) << 6.0 << 12.0 << 6.0 << 12.0;
    QTest::newRow("10 tall: both 5") << QRectF(0, 0, 282, 10) << 6.0 << 12.0 << 5.0 << 5.0;
    QTest::newRow("card") << QRectF(0, 0, 640, 456) << 14.0 << 30.0 << 14.0 << 30.0;
    QTest::newRow("narrow: ear a quarter of the width") << QRectF(0, 0, 20, 100) << 14.0 << 30.0 << 5.0 << 5.0;
    QTest::newRow("zero height") << QRectF(10, 10, 282, 0) << 6.0 << 12.0 << 0.0 << 0.0;
    QTest::newRow("empty") << QRectF() << 14.0 << 30.0 << 0.0 << 0.0;
    QTest::newRow("negative asks") << QRectF(0, 0, 100, 100) << -3.0 << -1.0 << 0.0 << 0.0;
  }
  void corners() {
    QFETCH(QRectF, rect);
    QFETCH(qreal, ear);
    QFETCH(qreal, radius);
    const OutlineCorners c = clampedCorners(rect, ear, radius);
    QTEST(c.ear, "e");
    QTEST(c.bottomRadius, "b");
  }

  // Points inside and outside the card's outline: full width only along the
  // top edge, sides inset by the ear below it, rounded bottom corners.
  void outline_data() {
    // Points against the 640 by 456 card with ear 14 and radius 30. The sides sit 14 in, so at y
    // 200 x 7 is outside and x 15 inside, and 630 lies beyond 640 - 14 = 626.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("centre") << QPointF(320, 228) << true;
    QTest::newRow("in the left ear's flare") << QPointF(10, 1) << true;
    QTest::newRow("below the left ear's flare") << QPointF(10, 5) << false;
    QTest::newRow("beside the side, below the ear") << QPointF(7, 200) << false;
    QTest::newRow("inside the side, below the ear") << QPointF(15, 200) << true;
    QTest::newRow("under the left ear's curve") << QPointF(4, 10) << false;
    // 16 in and 2 above the bottom falls in the part the 30 radius rounds off; the right-hand
    // point mirrors it at 640 - 16.
    QTest::newRow("bottom-left corner") << QPointF(16, 454) << false;
    QTest::newRow("bottom edge, middle") << QPointF(320, 455) << true;
    QTest::newRow("bottom-right corner") << QPointF(624, 454) << false;
    QTest::newRow("right side, below the ear") << QPointF(630, 200) << false;
  }
  void outline() {
    QFETCH(QPointF, point);
    const QPainterPath path = notchOutline(QRectF(0, 0, 640, 456), 14, 30);
    // The ears reach both top corners and the bottom reaches 456, so the bounds are the whole
    // rectangle.
    QCOMPARE(path.boundingRect(), QRectF(0, 0, 640, 456));
    QTEST(path.contains(point), "inside");
  }

  // Rectangles smaller than the requested ear and radius: the path must fit within their size, and
  // every element coordinate must be finite.
  void degenerateOutlines() {
    for (const QRectF& r : {QRectF(), QRectF(5, 5, 0, 40), QRectF(5, 5, 40, 0), QRectF(0, 0, 1, 1)}) {
      const QPainterPath path = notchOutline(r, 14, 30);
      QVERIFY(path.boundingRect().width() <= r.width() && path.boundingRect().height() <= r.height());
      for (int i = 0; i < path.elementCount(); ++i)
        QVERIFY(qIsFinite(path.elementAt(i).x) && qIsFinite(path.elementAt(i).y));
    }
  }

  // Attention gives NeedsYou whatever the status; Done shows as Idle, the same as no session.
  void mood_data() {
    QTest::addColumn<bool>("attention");
    // The first session's status as an int, with -1 for none.
    QTest::addColumn<int>("first");
    QTest::addColumn<CatMood>("mood");
    QTest::newRow("no session") << false << -1 << CatMood::Idle;
    QTest::newRow("first working") << false << int(SessionStatus::Working) << CatMood::Working;
    QTest::newRow("first done") << false << int(SessionStatus::Done) << CatMood::Idle;
    QTest::newRow("a failed session, nothing waiting") << true << int(SessionStatus::Failed) << CatMood::NeedsYou;
    QTest::newRow("attention over a working first") << true << int(SessionStatus::Working) << CatMood::NeedsYou;
  }
  void mood() {
    QFETCH(bool, attention);
    QFETCH(int, first);
    QTEST(catMood(attention, first), "mood");
  }

  // The rows fix a precedence: attention first, then the waveform, then the muted mark.
  void mark_data() {
    QTest::addColumn<bool>("attention");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<StatusMark>("mark");
    QTest::newRow("nothing") << false << false << false << StatusMark::None;
    QTest::newRow("attention over everything") << true << true << true << StatusMark::Attention;
    QTest::newRow("playing while muted: the waveform") << false << true << true << StatusMark::Waveform;
    QTest::newRow("muted") << false << false << true << StatusMark::Muted;
    QTest::newRow("playing") << false << true << false << StatusMark::Waveform;
  }
  void mark() {
    QFETCH(bool, attention);
    QFETCH(bool, playing);
    QFETCH(bool, muted);
    QTEST(statusMark(attention, playing, muted), "mark");
  }
};

// Only a QCoreApplication is created; none of these functions needs a window.
QTEST_GUILESS_MAIN(GeometryTest)
#include "geometry_test.moc"

// The pixel cat: its frames at the edges of the hop, the blink, the gazes
// and the ear twitch; every square inside the 18 by 16 surface; and the item
// in a real window: its layout box, its picture, and a frame timer that runs
// only while the cat can be seen and is not paused.
#include "app/kit/pixel_cat.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

using namespace vesh::kit;

namespace {

constexpr QPoint kAhead(0, 0);

// The drawn rows of a frame as text: X lit, '.' empty or open.
QStringList drawn(const CatFrame& frame) {
  QStringList rows;
  for (int i = 0; i < kCatSide; ++i) {
    QString row;
    for (int j = 0; j < kCatSide; ++j) row += frame.lit(i, j) ? u'X' : u'.';
    rows << row;
  }
  return rows;
}

std::set<int> cells(const CatCells& open) {
  std::set<int> set;
  for (int i = 0; i < kCatCells; ++i)
    if (open.test(i)) set.insert(i);
  return set;
}

std::set<int> grid(std::initializer_list<int> rows, std::initializer_list<int> columns) {
  std::set<int> set;
  for (int r : rows)
    for (int c : columns) set.insert(r * kCatSide + c);
  return set;
}

class CatTest : public QObject {
  Q_OBJECT

 private slots:
  // s = t mod 60: 30.3 is past the hop, and t mod 6 = 0.3 is past the blink.
  void atRest() {
    const CatFrame frame = catFrame(30.3, CatMood::Idle, kAhead);
    QVERIFY(!frame.hop && !frame.blinking && frame.twitch == 0);
    QCOMPARE(cells(frame.open), grid({7, 8, 9}, {3, 4, 9, 10}));
    const QStringList rows = drawn(frame);
    for (int r : {7, 8, 9}) QCOMPARE(rows[r], QStringLiteral("XXX..XXXX..XXX"));
    QCOMPARE(rows[0], QStringLiteral(".XX........XX."));
    QCOMPARE(rows[11], QStringLiteral(".XXXXXXXXXXXX."));
    QCOMPARE(rows[13], QStringLiteral("..XXXXXXXXXX.."));
  }

  void gazes_data() {
    QTest::addColumn<QPoint>("gaze");
    QTest::addColumn<bool>("blinking");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("ahead") << QPoint(0, 0) << false << QList<int>{7, 8, 9} << QList<int>{3, 4, 9, 10};
    QTest::newRow("up left") << QPoint(-1, -1) << false << QList<int>{6, 7, 8} << QList<int>{2, 8, 9};
    QTest::newRow("up right") << QPoint(1, -1) << false << QList<int>{6, 7, 8} << QList<int>{4, 5, 11};
    QTest::newRow("down left") << QPoint(-1, 1) << false << QList<int>{8, 9, 10} << QList<int>{2, 8, 9};
    QTest::newRow("down right") << QPoint(1, 1) << false << QList<int>{8, 9, 10} << QList<int>{4, 5, 11};
    QTest::newRow("a stray x looks ahead") << QPoint(2, 0) << false << QList<int>{7, 8, 9} << QList<int>{3, 4, 9, 10};
    QTest::newRow("blink ahead") << QPoint(0, 0) << true << QList<int>{9} << QList<int>{3, 4, 9, 10};
    QTest::newRow("blink looking up left") << QPoint(-1, -1) << true << QList<int>{8} << QList<int>{2, 8, 9};
    QTest::newRow("blink looking down") << QPoint(0, 1) << true << QList<int>{10} << QList<int>{3, 4, 9, 10};
  }
  void gazes() {
    QFETCH(QPoint, gaze);
    QFETCH(bool, blinking);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, columns);
    // t mod 6 = 0.1 blinks, 0.3 does not; both are past the hop.
    const CatFrame frame = catFrame(blinking ? 36.1 : 30.3, CatMood::Idle, gaze);
    QCOMPARE(frame.blinking, blinking);
    std::set<int> expected;
    for (int r : rows)
      for (int c : columns) expected.insert(r * kCatSide + c);
    QCOMPARE(cells(frame.open), expected);
  }

  void drawnRowsOfTheEyes() {
    QCOMPARE(drawn(catFrame(30.3, CatMood::Idle, QPoint(-1, -1)))[6], QStringLiteral("XX.XXXXX..XXXX"));
    const QStringList blink = drawn(catFrame(36.1, CatMood::Idle, kAhead));
    QCOMPARE(blink[9], QStringLiteral("XXX..XXXX..XXX"));
    QCOMPARE(blink[7], QStringLiteral("XXXXXXXXXXXXXX"));
    QCOMPARE(blink[8], QStringLiteral("XXXXXXXXXXXXXX"));
  }

  void happyEyes() {
    const std::set<int> raised{87, 88, 93, 94, 100, 103, 106, 109};
    const std::set<int> low{101, 102, 107, 108, 114, 117, 120, 123};
    QCOMPARE(cells(catHappyEyes(true)), raised);
    QCOMPARE(cells(catHappyEyes(false)), low);
  }

  // s into the minute -> the pose (dxTips, dxCrown, dxFace, dy) and the eyes.
  void theHop_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("hop");
    QTest::addColumn<QList<int>>("pose");
    QTest::addColumn<QString>("eyes");  // raised, low, open (the gaze's)
    QTest::newRow("top of a minute") << 120.0 << true << QList<int>{0, 0, 0, 0} << "low";
    QTest::newRow("s 0.015") << 120.015 << true << QList<int>{0, 0, 0, 0} << "low";
    QTest::newRow("s 0.02") << 0.02 << true << QList<int>{0, 0, 0, 0} << "raised";
    QTest::newRow("s 0.05") << 120.05 << true << QList<int>{1, 0, 0, 0} << "raised";
    QTest::newRow("s 0.12") << 120.12 << true << QList<int>{2, 2, 2, 0} << "raised";
    QTest::newRow("s 0.16") << 120.16 << true << QList<int>{2, 2, 2, -1} << "raised";
    QTest::newRow("s 0.25") << 120.25 << true << QList<int>{-1, -1, -1, -1} << "raised";
    QTest::newRow("s 0.38") << 120.38 << true << QList<int>{-1, 0, 0, 1} << "raised";
    QTest::newRow("s 0.42") << 120.42 << true << QList<int>{1, 1, 1, 1} << "raised";
    QTest::newRow("s 0.5") << 120.5 << true << QList<int>{1, 0, 0, -1} << "raised";
    QTest::newRow("s 0.65") << 120.65 << true << QList<int>{-1, 0, 0, 0} << "raised";
    QTest::newRow("the last pose holds") << 120.699 << true << QList<int>{0, 0, 0, 0} << "raised";
    QTest::newRow("s 0.7: no hop") << 120.7 << false << QList<int>{0, 0, 0, 0} << "open";
    QTest::newRow("negative t") << -5.0 << true << QList<int>{0, 0, 0, 0} << "low";
    QTest::newRow("negative t in a hop's place") << -59.9 << true << QList<int>{0, 0, 0, 0} << "low";
  }
  void theHop() {
    QFETCH(double, t);
    QFETCH(bool, hop);
    QFETCH(QList<int>, pose);
    QFETCH(QString, eyes);
    // Working and needing the user must not twitch or blink during the hop.
    for (CatMood mood : {CatMood::Idle, CatMood::Working, CatMood::NeedsYou}) {
      const CatFrame frame = catFrame(t, mood, QPoint(1, 1));
      QCOMPARE(frame.hop, hop);
      QCOMPARE((QList<int>{frame.dxTips, frame.dxCrown, frame.dxFace, frame.dy}), pose);
      const CatCells expected = eyes == "raised" ? catHappyEyes(true)
                                : eyes == "low"  ? catHappyEyes(false)
                                                 : catEyes(QPoint(1, 1), frame.blinking);
      QCOMPARE(cells(frame.open), cells(expected));
      if (hop) {
        QVERIFY(!frame.blinking);
        QCOMPARE(frame.twitch, 0);
        QCOMPARE(drawn(frame)[0], QStringLiteral(".XX........XX."));
      }
    }
  }

  // The mood, t -> the twitch phase, row 0 and row 11.
  void twitches_data() {
    QTest::addColumn<int>("mood");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("row0");
    QTest::addColumn<QString>("row11");
    const QString tips = ".XX........XX.", thin = ".X..........X.", folded = "..............";
    const QString chin = ".XXXXXXXXXXXX.", wide = "XXXXXXXXXXXXXX";
    const int idle = 0, working = 1, needsYou = 2;
    QTest::newRow("working, h 0.02") << working << 26.02 << 1 << thin << chin;
    QTest::newRow("working, h 0.07") << working << 26.07 << 2 << folded << chin;
    QTest::newRow("working, h 0.12") << working << 26.12 << 0 << tips << chin;
    QTest::newRow("working, h 1.22") << working << 27.22 << 0 << tips << chin;
    QTest::newRow("idle never twitches") << idle << 26.02 << 0 << tips << chin;
    QTest::newRow("idle at h 0.07") << idle << 13.27 << 0 << tips << chin;
    QTest::newRow("needs you, h 0.02") << needsYou << 13.22 << 1 << thin << wide;
    QTest::newRow("needs you, h 0.07") << needsYou << 13.27 << 2 << folded << wide;
    QTest::newRow("needs you, h 0.12") << needsYou << 13.32 << 0 << tips << chin;
    QTest::newRow("needs you, 1.2 s later") << needsYou << 14.42 << 1 << thin << wide;
    QTest::newRow("needs you, h 0.6") << needsYou << 13.8 << 0 << tips << chin;
  }
  void twitches() {
    QFETCH(int, mood);
    QFETCH(double, t);
    QFETCH(int, phase);
    QFETCH(QString, row0);
    QFETCH(QString, row11);
    const CatFrame frame = catFrame(t, static_cast<CatMood>(mood), kAhead);
    QVERIFY(!frame.hop);
    QCOMPARE(frame.twitch, phase);
    QCOMPARE(drawn(frame)[0], row0);
    QCOMPARE(drawn(frame)[11], row11);
  }

  // Every frame of a minute (and negative times), in every mood and gaze:
  // all squares inside the 18 by 16 surface, never more than 196, no two alike.
  void everySquareFitsTheSurface() {
    const double p = 1.3;
    const QRectF surface(0, 0, kCatSurfaceWidth * p, kCatSurfaceHeight * p);
    int frames = 0;
    for (int ms = -2000; ms < 62'000; ms += 7) {
      for (int mood = 0; mood < 3; ++mood)
        for (int x = -1; x <= 1; ++x)
          for (int y = -1; y <= 1; ++y) {
            const CatFrame frame = catFrame(ms / 1000.0, static_cast<CatMood>(mood), QPoint(x, y));
            const std::vector<QRectF> squares = catSquares(frame, p);
            QVERIFY(!squares.empty() && squares.size() <= size_t(kCatCells));
            std::set<std::pair<double, double>> corners;
            for (const QRectF& square : squares) {
              if (!surface.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(square) || square.width() != p)
                QFAIL(qPrintable(QStringLiteral("t %1 mood %2 gaze %3,%4").arg(ms).arg(mood).arg(x).arg(y)));
              corners.insert({square.x(), square.y()});
            }
            if (corners.size() != squares.size()) QFAIL("two squares in one place");
            ++frames;
          }
    }
    QVERIFY(frames > 70'000);
  }

  // Squares sit at p × (column + dx + 2), p × (row + dy + 1).
  void squarePlaces() {
    const CatFrame rest = catFrame(30.3, CatMood::Idle, kAhead);
    const std::vector<QRectF> squares = catSquares(rest, 2);
    QCOMPARE(squares.front(), QRectF(2 * 3, 2 * 1, 2, 2));  // row 0, column 1
    QCOMPARE(squares.back(), QRectF(2 * 13, 2 * 14, 2, 2));  // row 13, column 11
    const std::vector<QRectF> hop = catSquares(catFrame(120.16, CatMood::Idle, kAhead), 2);
    QCOMPARE(hop.front(), QRectF(2 * (1 + 2 + 2), 2 * (0 - 1 + 1), 2, 2));
  }

  void theReferenceDate() {
    QCOMPARE(catTime(978'307'200'000), 0.0);
    QCOMPARE(catTime(978'307'260'500), 60.5);
    QCOMPARE(catTime(0), -978'307'200.0);
  }

  // ---- the item in a window

  void theLayoutBoxIsTheRestingSprite() {
    PixelCat cat;
    QCOMPARE(cat.pixel(), 1.3);
    QCOMPARE(cat.implicitWidth(), 14 * 1.3);
    QCOMPARE(cat.implicitHeight(), 14 * 1.3);
    const QRectF surface = PixelCat::surfaceRect(1.3);
    const double glow = PixelCat::kGlowSigma * 3;
    QCOMPARE(surface.adjusted(glow, glow, -glow, -glow), QRectF(-2.6, -1.3, 23.4, 20.8));
    cat.setPixel(2);
    QCOMPARE(cat.implicitWidth(), 28.0);
  }

  // Drawn at 10 points a pixel on black: lit cells in the cat's green, the
  // eyes dark, with the glow spilling past the sprite's edge.
  void thePicture() {
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(240, 220);
    PixelCat cat(window.contentItem());
    cat.setPixel(10);
    cat.setFixedTime(30.3);
    cat.setPosition(QPointF(50, 50));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    const QImage image = window.grabWindow();
    const qreal dpr = image.devicePixelRatio();
    auto at = [&](double row, double column) {
      return image.pixelColor(QPoint(int((50 + 10 * column + 5) * dpr), int((50 + 10 * row + 5) * dpr)));
    };
    QCOMPARE(at(8, 6), QColor(61, 220, 132));   // the face between the eyes
    QCOMPARE(at(0, 1), QColor(61, 220, 132));   // an ear tip
    QVERIFY2(at(8, 3).green() < 40, qPrintable(at(8, 3).name()));  // an eye
    QCOMPARE(at(0, 5), QColor(Qt::black));      // between the ears, far from any cell
    const QColor glow = image.pixelColor(QPoint(int((50 - 1) * dpr), int((50 + 10 * 8 + 5) * dpr)));
    QVERIFY2(glow.green() > 10 && glow.green() < 140, qPrintable(glow.name()));  // just left of the face
  }

  void theTimerRunsOnlyWhileSeen() {
    QQuickWindow window;
    window.resize(100, 100);
    PixelCat cat(window.contentItem());
    QSignalSpy ticking(&cat, &PixelCat::tickingChanged);
    QVERIFY(!cat.ticking());  // no window shown yet
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    QVERIFY(cat.ticking());
    cat.setPaused(true);
    QVERIFY(!cat.ticking());
    cat.setPaused(false);
    QVERIFY(cat.ticking());
    cat.setVisible(false);
    QVERIFY(!cat.ticking());
    cat.setVisible(true);
    QVERIFY(cat.ticking());
    window.contentItem()->setVisible(false);  // hidden with its parent
    QVERIFY(!cat.ticking());
    window.contentItem()->setVisible(true);
    QVERIFY(cat.ticking());
    window.hide();
    QTRY_VERIFY_WITH_TIMEOUT(!cat.ticking(), 60'000);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(cat.ticking(), 60'000);
    cat.setFixedTime(30.3);  // a still picture needs no frames
    QVERIFY(!cat.ticking());
    cat.setFixedTime(qQNaN());
    QVERIFY(cat.ticking());
    QCOMPARE(ticking.count(), 11);  // one per change above
  }

  // Paused, the last frame stays even as the clock moves on; a change of
  // gaze still shows, at the held time; resumed, the cat jumps to now.
  void pausingHoldsTheFrame() {
    QQuickWindow window;
    window.resize(100, 100);
    PixelCat cat(window.contentItem());
    qint64 clock = 978'307'200'000 + 30'300;  // 30.3 s after the reference: at rest
    cat.setClock([&] { return clock; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    QTRY_VERIFY_WITH_TIMEOUT(!cat.frame().hop, 60'000);
    cat.setPaused(true);
    clock = 978'307'200'000 + 60'120;  // the clock is now in a hop
    QTest::qWait(100);
    QVERIFY(!cat.frame().hop);
    cat.setGaze(QPoint(-1, -1));
    QCOMPARE(cells(cat.frame().open), grid({6, 7, 8}, {2, 8, 9}));
    cat.setPaused(false);
    QVERIFY(cat.frame().hop);  // at once, not a tick later
    QCOMPARE(cat.frame().dxTips, 2);
  }

  // Until the time catNextChange gives, every frame is the one at the start:
  // waiting that long misses nothing. Two minutes cover every hop, blink and
  // twitch phase, from starts on and beside the boundaries.
  void nextChangeMissesNothing() {
    for (CatMood mood : {CatMood::Idle, CatMood::Working, CatMood::NeedsYou}) {
      // Where the frame changes, to the millisecond: the change lies at most
      // one step before the time found.
      std::vector<double> changes;
      CatFrame last = catFrame(0, mood, QPoint(1, 0));
      for (int ms = 1; ms < 132'000; ++ms) {
        const CatFrame frame = catFrame(ms / 1000.0, mood, QPoint(1, 0));
        if (frame != last) changes.push_back(ms / 1000.0);
        last = frame;
      }
      QVERIFY(changes.size() > 40);
      for (double t = 0; t < 125; t += 0.0173) {
        const double next = catNextChange(t, mood);
        QVERIFY2(next > t && next - t <= 6.0, qPrintable(QString("t %1 next %2").arg(t).arg(next)));
        // The first change certainly after t (found a step or more after it).
        const auto change = std::upper_bound(changes.begin(), changes.end(), t + 0.001);
        QVERIFY(change != changes.end());
        QVERIFY2(next <= *change + 1e-9,
                 qPrintable(QString("mood %1: from %2 the frame changes by %3, not %4").arg(int(mood)).arg(t).arg(*change).arg(next)));
      }
    }
    // At rest between blinks the cat waits for the next one.
    QCOMPARE(catNextChange(30.3, CatMood::Idle), 36.0);
    QCOMPARE(catNextChange(36.05, CatMood::Idle), 36.17);
    QCOMPARE(catNextChange(59.9, CatMood::Idle), 60.0);
    QCOMPARE(catNextChange(31.0, CatMood::Working), 31.2);  // 12 twitch periods of 2.6 s end at 31.2
  }

  // The item's timer follows: a cat at rest sleeps until its next blink; a
  // working one wakes for its twitches.
  void sleepsBetweenChanges() {
    QQuickWindow window;
    window.resize(100, 100);
    PixelCat cat(window.contentItem());
    qint64 clock = 978'307'200'000 + 30'300;  // at rest, the next blink at 36 s
    cat.setClock([&] { return clock; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    QVERIFY(cat.ticking());
    QVERIFY2(cat.nextTickMs() > 5'000, qPrintable(QString::number(cat.nextTickMs())));
    clock = 978'307'200'000 + 31'000;
    cat.setMood(int(CatMood::Working));  // a twitch at 31.2 s
    QVERIFY2(cat.nextTickMs() > 150 && cat.nextTickMs() <= 202, qPrintable(QString::number(cat.nextTickMs())));
    clock = 978'307'200'000 + 60'000;  // in a hop: one frame time at least between ticks
    cat.setMood(int(CatMood::Idle));
    cat.setPaused(true);
    cat.setPaused(false);
    QVERIFY(cat.frame().hop);
    QVERIFY2(cat.nextTickMs() >= PixelCat::kFrameIntervalMs - 2 && cat.nextTickMs() <= PixelCat::kFrameIntervalMs,
             qPrintable(QString::number(cat.nextTickMs())));
  }

  // A new picture only when the frame changes: times within one pose, or a
  // gaze that is already the cat's, draw nothing new.
  void redrawsOnlyNewFrames() {
    QQuickWindow window;
    window.resize(100, 100);
    PixelCat cat(window.contentItem());
    cat.setFixedTime(30.3);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60'000));
    window.grabWindow();
    const int first = cat.framesDrawn();
    QVERIFY(first >= 1);
    for (double t : {30.31, 30.5, 31.9}) {  // all at rest, no blink
      cat.setFixedTime(t);
      cat.setGaze(QPoint(0, 0));
      window.grabWindow();
    }
    QCOMPARE(cat.framesDrawn(), first);
    cat.setFixedTime(36.1);  // a blink
    window.grabWindow();
    QCOMPARE(cat.framesDrawn(), first + 1);
    cat.setMood(int(CatMood::Working));  // no twitch at this time: the same frame
    window.grabWindow();
    QCOMPARE(cat.framesDrawn(), first + 1);
  }
};

}  // namespace

QTEST_MAIN(CatTest)
#include "pixel_cat_test.moc"

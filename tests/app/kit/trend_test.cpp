/*
 * Checks the trend chart's arithmetic and its scale object with Qt Test. The arithmetic covers
 * rounding the value axis up to a tidy top, picking the sample nearest an instant, a monotone
 * cubic curve through pixel points with its SVG text, value and time tick positions, label culling
 * and tooltip placement. TrendScale ties these into plot geometry and axis marks. Table-driven
 * slots pair a _data method that adds named rows with a body that fetches each row, while sweep
 * slots loop over generated inputs and tag each failure with the value that caused it. The helpers
 * build daily samples, pull mark texts out of the scale's variant maps, parse a mark's text back
 * into a number and evaluate one Bézier segment.
 */
#include "app/kit/trend_math.h"
#include "app/kit/trend_scale.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace vesh::kit;

namespace {

// Seconds in one day; daily() and the nearest-sample rows space their samples by this.
constexpr double day = 86400;

// Builds one sample per value, a day apart, in the given order, so index i sits at from + i days;
// daily({1, 2}) gives times from and from + 86400.
std::vector<TrendSample> daily(std::initializer_list<double> values, double from = 1'700'000'000)
{
    std::vector<TrendSample> out;
    double t = from;
    for (double v : values) {
        out.push_back({t, v});
        t += day;
    }
    return out;
}

// Reads the "text" entry of each map in valueMarks(), in the order the scale returns them; a map
// without that entry gives an empty string.
QStringList markTexts(const TrendScale &scale)
{
    QStringList texts;
    for (const QVariant &m : scale.valueMarks())
        texts << m.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

// The number a value mark states: "$1,234.50" or "2.5k".
double statedValue(QString text)
{
    // The dollar sign and grouping commas go first, so "$1,234.50" parses as 1234.50; a trailing
    // k, M or B then multiplies, so "2.5k" gives 2500.
    text.remove(u'$').remove(u',');
    double scale = 1;
    if (text.endsWith(u'k'))
        scale = 1e3;
    else if (text.endsWith(u'M'))
        scale = 1e6;
    else if (text.endsWith(u'B'))
        scale = 1e9;
    if (scale != 1)
        text.chop(1);
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Unparsable text gives NaN, and every comparison with NaN is false, so a malformed mark can
    // never pass the sweep's closeness check.
    return ok ? v * scale : std::numeric_limits<double>::quiet_NaN();
}

// Evaluates a cubic Bézier in Bernstein form from p0 through c1 and c2 to s.to; t = 0 gives p0 and
// t = 1 gives s.to, which is why the caller carries the previous segment's end in as p0.
QPointF bezierAt(QPointF p0, const CubicSegment &s, double t)
{
    const double u = 1 - t;
    return p0 * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.to * (t * t * t);
}

} // namespace

class TrendTest : public QObject {
    Q_OBJECT
private slots:
    // Each expected top is the extent × 1.12 split into five steps, with the step rounded up to a
    // tidy size: 100 gives 22.4, up to 25, so 125; 250 gives 56, up to 60, so 300; 1234 gives
    // 276.4, up to 300, so 1500. NaN, zero, negative and infinite extents all fall back to 1.
    void niceMax_data()
    {
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("nan") << nan << 1.0;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -5.0 << 1.0;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("100") << 100.0 << 125.0;
        QTest::newRow("40") << 40.0 << 50.0;
        // 44.6 × 1.12 / 5 = 9.99 fits 10; 44.7 gives 10.0128 and jumps to 20.
        QTest::newRow("44.6") << 44.6 << 50.0;
        QTest::newRow("44.7") << 44.7 << 100.0;
        QTest::newRow("1") << 1.0 << 1.25;
        QTest::newRow("250") << 250.0 << 300.0;
        QTest::newRow("1234") << 1234.0 << 1500.0;
        // This is the extent left once a floor of 80 is taken from a peak of 100;
        // topOfTheValueAxis relies on the same 25.
        QTest::newRow("20 (floor 80, peak 100)") << 20.0 << 25.0;
        // No multiplier 4, 7, 8 or 9: step 3.5 rounds up to 5.
        QTest::newRow("step 3.5") << 3.5 * 5 / 1.12 << 25.0;
        // The rule does not depend on scale: 1.12e-9 / 5 = 0.224e-9 rounds up to 0.25e-9, giving
        // five times that, just as the "1" row does.
        QTest::newRow("tiny") << 1e-9 << 1.25e-9;
    }
    void niceMax()
    {
        QFETCH(double, extent);
        QFETCH(double, expected);
        QCOMPARE(vesh::kit::niceMax(extent), expected);
    }

    void niceMaxAlwaysHoldsTheExtent()
    {
        auto *rng = QRandomGenerator::global();
        // Random extents across eighteen decades must get a top between 1.12 and 2.8 (1.12 × 2.5)
        // times the extent.
        for (int i = 0; i < 10000; ++i) {
            // The exponent is drawn uniformly from [-6, 12), so extents run from 1e-6 up to just
            // under 1e12.
            const double x = std::pow(10.0, rng->bounded(18.0) - 6.0);
            const double m = vesh::kit::niceMax(x);
            // The 1e-12 relative slack absorbs rounding in the product, and the extent is printed
            // to 17 digits so a failure can be replayed exactly.
            QVERIFY2(m >= x * 1.12 * (1 - 1e-12), qPrintable(QString::number(x, 'g', 17)));
            QVERIFY(m <= x * 1.12 * 2.5 + 1e-300);
        }
    }

    void topOfTheValueAxis()
    {
        QCOMPARE(trendTop({}, 0), 1.0);
        // With floor 80 and peak 100 the extent is 20, niceMax(20) is 25, and the top is 80 + 25 =
        // 105.
        QCOMPARE(trendTop(daily({100, 90, 85}), 80), 105.0);
        // All at or below the floor: floor to floor + 1.
        QCOMPARE(trendTop(daily({3, 5, 5}), 5), 6.0);
        // Values below a zero floor count as no extent, so the top is 0 + 1.
        QCOMPARE(trendTop(daily({-3, -4}), 0), 1.0);
        // A sum lost to rounding still leaves a sliver above the floor.
        QVERIFY(trendTop(daily({1e20 + 1}), 1e20) > 1e20);
    }

    // Samples sit one day apart with value equal to index, so at is a fractional index. A tie
    // halfway between two samples goes to the lower index, and instants outside the range clamp to
    // the first or last sample.
    void nearest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("at"); // in days from the first point
        QTest::addColumn<int>("expected");
        QTest::newRow("one point, far before") << 1 << -50.0 << 0;
        QTest::newRow("one point, far after") << 1 << 50.0 << 0;
        QTest::newRow("two, tie goes earlier") << 2 << 0.5 << 0;
        QTest::newRow("two, just past half") << 2 << 0.5001 << 1;
        QTest::newRow("many, tie goes earlier") << 10 << 4.5 << 4;
        QTest::newRow("many, exact") << 10 << 7.0 << 7;
        QTest::newRow("before the first") << 10 << -3.0 << 0;
        QTest::newRow("left edge") << 10 << 0.0 << 0;
        QTest::newRow("right edge") << 10 << 9.0 << 9;
        QTest::newRow("after the last") << 10 << 30.0 << 9;
        QTest::newRow("three, tie in the upper half") << 3 << 1.5 << 1;
        // 366 samples put the tie between indices 182 and 183, checking the tie rule far from both
        // ends of a long list.
        QTest::newRow("even count, tie at the middle") << 366 << 182.5 << 182;
    }
    void nearest()
    {
        QFETCH(int, count);
        QFETCH(double, at);
        QFETCH(int, expected);
        std::vector<TrendSample> s;
        for (int i = 0; i < count; ++i)
            s.push_back({1000 + i * day, double(i)});
        // Times start at 1000 s, so the instant 1000 + at × day lines at up with the index grid.
        QCOMPARE(nearestSample(s, 1000 + at * day), std::optional<int>(expected));
    }

    void nearestOfNothing()
    {
        // No samples, or a NaN instant, give no index at all rather than 0.
        QCOMPARE(nearestSample({}, 5), std::nullopt);
        QCOMPARE(nearestSample(daily({1, 2}), std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    }

    void curveNeverLeavesTheBandOfItsPoints()
    {
        // Pixel space: the floor is the bottom line (largest y). Values come
        // from shapes that make naive splines overshoot: spikes after flat
        // runs, zeros between peaks, steps, uneven spacing.
        QRandomGenerator rng(20250314);
        // Pixel y grows downward, so floorY = 200 is the lowest line and topY = 0 the highest; no
        // sampled point may lie below y 200.
        const double floorY = 200, topY = 0;
        for (int series = 0; series < 1000; ++series) {
            // Each series has between 2 and 61 points, so the smallest case is a single segment.
            const int n = 2 + int(rng.bounded(60));
            std::vector<QPointF> pts;
            double x = 0;
            for (int i = 0; i < n; ++i) {
                const int shape = int(rng.bounded(4));
                // Shape 0 sits exactly on the floor, 1 within 5 px of the top, 2 within 1 px above
                // the floor and 3 anywhere in the band, so neighbours often turn sharply.
                double y = shape == 0 ? floorY
                         : shape == 1 ? topY + rng.bounded(5.0)
                         : shape == 2 ? floorY - rng.bounded(1.0)
                                      : rng.bounded(floorY);
                pts.push_back({x, y});
                // Every third series draws gaps between 0.5 and 40.5 px and the rest between 0.5
                // and 4.5 px, so spacing varies widely.
                x += 0.5 + rng.bounded(series % 3 == 0 ? 40.0 : 4.0);
            }
            const CubicPath path = monotoneCurve(pts);
            // There is one cubic segment per adjacent pair of points.
            QCOMPARE(path.segments.size(), size_t(n - 1));
            // Each segment starts where the previous one ended, so the walk begins at path.start
            // and carries s.to forward.
            QPointF from = path.start;
            for (size_t k = 0; k < path.segments.size(); ++k) {
                const auto &s = path.segments[k];
                const double lo = std::min(pts[k].y(), pts[k + 1].y());
                const double hi = std::max(pts[k].y(), pts[k + 1].y());
                // Samples 33 points per segment, ends included. Each must stay within the y range
                // of the segment's two points, never below the floor and within the segment's x
                // span, with 1e-9 slack for rounding.
                for (int j = 0; j <= 32; ++j) {
                    const QPointF p = bezierAt(from, s, j / 32.0);
                    QVERIFY2(p.y() <= floorY + 1e-9,
                             qPrintable(QStringLiteral("series %1 segment %2 y %3").arg(series).arg(k).arg(p.y())));
                    QVERIFY(p.y() >= lo - 1e-9 && p.y() <= hi + 1e-9);
                    QVERIFY(p.x() >= pts[k].x() - 1e-9 && p.x() <= pts[k + 1].x() + 1e-9);
                }
                from = s.to;
            }
        }
    }

    void curvePassesThroughItsPoints()
    {
        // The pair (25,5) and (30,5) forms segment 2, so both of its controls must keep y = 5.
        const std::vector<QPointF> pts{{0, 10}, {10, 0}, {25, 5}, {30, 5}, {40, 20}};
        const CubicPath path = monotoneCurve(pts);
        QCOMPARE(path.start, pts[0]);
        for (size_t k = 0; k < path.segments.size(); ++k)
            QCOMPARE(path.segments[k].to, pts[k + 1]);
        // A flat run stays flat.
        QCOMPARE(path.segments[2].c1.y(), 5.0);
        QCOMPARE(path.segments[2].c2.y(), 5.0);
        // Fewer than two points give no segments.
        QVERIFY(monotoneCurve({}).segments.empty());
        QVERIFY(monotoneCurve(std::vector<QPointF>{{3, 4}}).segments.empty());
    }

    void pathText()
    {
        // For two points on a flat line the controls fall at one and two thirds of the x span (10
        // and 20), and every coordinate is printed with two decimals.
        const CubicPath path = monotoneCurve(std::vector<QPointF>{{0, 10}, {30, 10}});
        QCOMPARE(svgPathText(path), QStringLiteral("M0.00 10.00C10.00 10.00 20.00 10.00 30.00 10.00"));
        // With a baseline, the path is closed into an area: down from the last point to y 50,
        // across to the first point's x, then Z.
        QVERIFY(svgPathText(path, 50).endsWith(QStringLiteral("L30.00 50.00L0.00 50.00Z")));
    }

    void valueMarks()
    {
        // In these rows the ticks run from the low end in steps of (high − low) / 5 with both ends
        // included, so 80 to 105 gives six values 5 apart.
        QCOMPARE(valueTicks(80, 105, 5), (std::vector<double>{80, 85, 90, 95, 100, 105}));
        QCOMPARE(valueTicks(0, 125, 5), (std::vector<double>{0, 25, 50, 75, 100, 125}));
        QCOMPARE(valueTicks(0, 1.25, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 1.25}));
        QCOMPARE(valueTicks(-3, 1, 5).front(), -3.0);
        // An empty or non-finite range gives no ticks.
        QVERIFY(valueTicks(5, 5, 5).empty());
        QVERIFY(valueTicks(0, std::numeric_limits<double>::infinity(), 5).empty());
    }

    void timeMarksSitOnLocalMidnightsInsideTheRange()
    {
        for (int days : {2, 7, 14, 30, 90, 180, 365, 1000}) {
            // The range starts an hour past a local midnight, so the start itself can never be a
            // valid mark.
            const double start = QDate(2024, 3, 1).startOfDay().toSecsSinceEpoch() + 3600;
            const double end = start + days * day;
            // For every range from 2 to 1000 days there may be at most 7 marks. Each must lie
            // inside [start, end] and on a local midnight, since fromSecsSinceEpoch reads in local
            // time.
            const auto ticks = timeTicks(start, end, 6);
            QVERIFY2(!ticks.empty() || days < 2, qPrintable(QString::number(days)));
            QVERIFY2(ticks.size() <= 7, qPrintable(QStringLiteral("%1 days: %2 marks").arg(days).arg(ticks.size())));
            for (double t : ticks) {
                QVERIFY(t >= start && t <= end);
                QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(t)).time(), QTime(0, 0));
            }
        }
        // A zero-length range gives no marks.
        QVERIFY(timeTicks(5, 5, 6).empty());
    }

    void labelDropping()
    {
        // Four labels 40 wide, 30 apart: every other one goes.
        const std::vector<double> centres{20, 50, 80, 110}, widths{40, 40, 40, 40};
        // The spans are [0,40], [30,70], [60,100] and [90,130]. Label 1 overlaps label 0 and label
        // 3 overlaps label 2, so only indices 0 and 2 stay.
        const auto kept = dropCollidingLabels(centres, widths, 200, 4);
        QCOMPARE(kept.size(), size_t(2));
        QCOMPARE(kept[0].index, 0);
        QCOMPARE(kept[1].index, 2);
        // Labels hanging over either edge are pulled inside.
        const auto edges = dropCollidingLabels(std::vector<double>{0, 200}, widths, 200, 4);
        QCOMPARE(edges[0].left, 0.0);
        QCOMPARE(edges[1].left, 160.0);
    }

    void tipPlacement_data()
    {
        // The expected centres show a 14 px gap between point and tip: at (100,100) an 80-wide tip
        // spans 114 to 194, so its centre is 154.
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QSizeF>("tip");
        QTest::addColumn<QPointF>("centre");
        // Plot 40,10 – 340,210.
        QTest::newRow("right of the point") << QPointF(100, 100) << QSizeF(80, 40) << QPointF(154, 100);
        // 246 + 14 + 80 = 340, exactly the plot's right edge, so the tip still goes right.
        QTest::newRow("just fits on the right") << QPointF(246, 100) << QSizeF(80, 40) << QPointF(300, 100);
        // 300 + 14 + 80 would overrun 340, so the tip goes left: 300 − 14 − 40 = 246.
        QTest::newRow("flips left") << QPointF(300, 100) << QSizeF(80, 40) << QPointF(246, 100);
        // A 280-wide tip fits on neither side of 120, so it is pinned to the plot's left edge: 40
        // + 140 = 180.
        QTest::newRow("held at the left edge") << QPointF(120, 100) << QSizeF(280, 40) << QPointF(180, 100);
        // Centred on y 15, a 40-high tip would reach up to -5, above the plot's top at 10, so it
        // is raised to 10 + 20 = 30. The next row mirrors this at the bottom: 210 − 20 = 190.
        QTest::newRow("raised into the plot") << QPointF(100, 15) << QSizeF(80, 40) << QPointF(154, 30);
        QTest::newRow("lowered into the plot") << QPointF(100, 205) << QSizeF(80, 40) << QPointF(154, 190);
        // A tip taller than the 200 px plot is centred on the plot's middle, 10 + 100 = 110.
        QTest::newRow("taller than the plot") << QPointF(100, 15) << QSizeF(80, 260) << QPointF(154, 110);
        // A tip not yet measured still gets the 14 px gap, giving centre 114.
        QTest::newRow("first layout, zero size") << QPointF(100, 100) << QSizeF(0, 0) << QPointF(114, 100);
    }
    void tipPlacement()
    {
        QFETCH(QPointF, point);
        QFETCH(QSizeF, tip);
        QFETCH(QPointF, centre);
        QCOMPARE(tipCentre(QRectF(40, 10, 300, 200), point, tip), centre);
    }

    void scaleWorksOutItsLayoutOncePerInputChange()
    {
        // layouts() counts layout passes; reading linePath, areaPath and plot after several
        // setters shares a single pass.
        TrendScale scale;
        scale.setWidth(300);
        scale.setHeight(120);
        scale.setAxes(false);
        scale.setSamples(daily({1, 5, 3, 8}));
        QVERIFY(!scale.linePath().isEmpty());
        (void)scale.areaPath();
        (void)scale.plot();
        QCOMPARE(scale.layouts(), 1);
        // An unchanged width and setFloor(0) here leave the count at 1, so neither starts a new
        // pass.
        scale.setWidth(300); // the same value: nothing to do
        scale.setFloor(0);
        (void)scale.linePath();
        QCOMPARE(scale.layouts(), 1);
        // Two changes before the next read cost only one more pass, so layout happens when a
        // result is read, not when a setter runs.
        scale.setWidth(301);
        scale.setHeight(121);
        (void)scale.linePath();
        QCOMPARE(scale.layouts(), 2);
    }

    void scalePlacesPointsAndHover()
    {
        TrendScale scale;
        scale.setAxes(false);
        scale.setWidth(300);
        scale.setHeight(100);
        scale.setFloor(80);
        scale.setSamples(daily({100, 90, 70, 85}));
        // The top is 105 from floor 80 and peak 100, and without axes the plot fills the whole 300
        // × 100 item.
        QCOMPARE(scale.top(), 105.0);
        QCOMPARE(scale.plot(), QRectF(0, 0, 300, 100));
        // Value 100 maps to y = (105 − 100) / (105 − 80) × 100 = 20; the last sample, 85, gives y
        // 80 at x 300.
        QCOMPARE(scale.pointAt(0), QPointF(0, 20));
        QCOMPARE(scale.pointAt(3), QPointF(300, 80));
        // Below the floor: held on the plot's bottom edge.
        QCOMPARE(scale.pointAt(2).y(), 100.0);
        // Index 4 is past the four samples, so the point is NaN.
        QVERIFY(std::isnan(scale.pointAt(4).x()));
        // hoverAfterMove takes an x and the current hover index. x 0 and x 300 pick the two ends;
        // x 150 lies halfway between sample 1 (x 100) and sample 2 (x 200) and takes the earlier
        // one; x -50 clamps to 0.
        QCOMPARE(scale.hoverAfterMove(0, -1), 0);
        QCOMPARE(scale.hoverAfterMove(300, -1), 3);
        QCOMPARE(scale.hoverAfterMove(150, -1), 1); // halfway between 1 and 2: the earlier
        QCOMPARE(scale.hoverAfterMove(-50, 2), 0);
        // With zero width no instant can be read from x, so the given index comes back; with no
        // samples the answer is -1.
        scale.setWidth(0);
        QCOMPARE(scale.hoverAfterMove(10, 2), 2); // no instant: unchanged
        scale.setSamples({});
        QCOMPARE(scale.hoverAfterMove(10, 2), -1);
    }

    void valueAxisReadsTrue_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("peak");
        QTest::addColumn<QStringList>("texts");
        // Each row feeds samples 0, peak / 2 and peak and checks every mark text. For $ 99, 99 ×
        // 1.12 / 5 = 22.2 rounds up to 25, giving marks up to $125.
        const int usd = TrendScale::Dollars, tok = TrendScale::Tokens;
        const QStringList fiveTokens{"0", "1", "2", "3", "4", "5"};
        // A zero peak falls back to a top of 1, marked in fifths with cents.
        QTest::newRow("$ empty") << usd << 0.0
                                 << QStringList{"$0.00", "$0.20", "$0.40", "$0.60", "$0.80", "$1.00"};
        // A peak of 0.004 still gets whole-cent steps of 0.01, up to $0.05.
        QTest::newRow("$ below a cent") << usd << 0.004
                                        << QStringList{"$0.00", "$0.01", "$0.02", "$0.03", "$0.04", "$0.05"};
        QTest::newRow("$ 0.4") << usd << 0.4
                               << QStringList{"$0.00", "$0.10", "$0.20", "$0.30", "$0.40", "$0.50"};
        QTest::newRow("$ 1.5") << usd << 1.5
                               << QStringList{"$0.00", "$0.50", "$1.00", "$1.50", "$2.00", "$2.50"};
        // Whole-dollar steps drop the cents, while fractional steps keep cents on every mark.
        QTest::newRow("$ 7") << usd << 7.0 << QStringList{"$0", "$2", "$4", "$6", "$8", "$10"};
        QTest::newRow("$ 99") << usd << 99.0 << QStringList{"$0", "$25", "$50", "$75", "$100", "$125"};
        QTest::newRow("$ 1e4") << usd << 1e4
                               << QStringList{"$0", "$2,500", "$5,000", "$7,500", "$10,000", "$12,500"};
        QTest::newRow("$ 1e7") << usd << 1e7
                               << QStringList{"$0", "$2,500,000", "$5,000,000", "$7,500,000",
                                              "$10,000,000", "$12,500,000"};
        // 12.5 over five marks: the quarters are marked in cents, not rounded.
        QTest::newRow("$ 10") << usd << 10.0
                              << QStringList{"$0.00", "$2.50", "$5.00", "$7.50", "$10.00", "$12.50"};
        // Token steps are never fractional: an empty series shows only 0 and 1, and peaks up to 4
        // are marked at every token up to 5.
        QTest::newRow("tokens empty") << tok << 0.0 << QStringList{"0", "1"};
        QTest::newRow("tokens 0.004") << tok << 0.004 << fiveTokens;
        QTest::newRow("tokens 0.4") << tok << 0.4 << fiveTokens;
        QTest::newRow("tokens 1.5") << tok << 1.5 << fiveTokens;
        QTest::newRow("tokens 4") << tok << 4.0 << fiveTokens;
        QTest::newRow("tokens 7") << tok << 7.0 << QStringList{"0", "2", "4", "6", "8", "10"};
        // 2.5 tokens is no step: 15 is marked every 5.
        QTest::newRow("tokens 10") << tok << 10.0 << QStringList{"0", "5", "10", "15"};
        QTest::newRow("tokens 99") << tok << 99.0 << QStringList{"0", "25", "50", "75", "100", "125"};
        // Token marks of a thousand and more use k, M and B suffixes, so 1000 reads 1k and 1.25e9
        // reads 1.25B.
        QTest::newRow("tokens 700") << tok << 700.0 << QStringList{"0", "200", "400", "600", "800", "1k"};
        QTest::newRow("tokens 1e4") << tok << 1e4 << QStringList{"0", "2.5k", "5k", "7.5k", "10k", "12.5k"};
        QTest::newRow("tokens 1e7") << tok << 1e7 << QStringList{"0", "2.5M", "5M", "7.5M", "10M", "12.5M"};
        QTest::newRow("tokens 1.1e9") << tok << 1.1e9
                                      << QStringList{"0", "250M", "500M", "750M", "1B", "1.25B"};
    }

    void valueAxisReadsTrue()
    {
        QFETCH(int, unit);
        QFETCH(double, peak);
        QFETCH(QStringList, texts);
        TrendScale scale;
        scale.setWidth(600);
        scale.setHeight(240);
        scale.setUnit(TrendScale::Unit(unit));
        scale.setSamples(daily({0, peak / 2, peak}));
        QCOMPARE(markTexts(scale), texts);
        // The top must always hold the peak.
        QVERIFY(scale.top() >= peak);
    }

    // Over a sweep of peaks: at least two marks, each text distinct and
    // stating its mark's value exactly; whole tokens only.
    void valueAxisSweep()
    {
        for (const auto unit : {TrendScale::Dollars, TrendScale::Tokens}) {
            // Decades 1e-4 to 1e10, twelve multipliers each and both units give 360 scales. The
            // multiplier 4.47 repeats the 44.6/44.7 step jump from niceMax_data at every decade.
            for (double decade = 1e-4; decade < 1e11; decade *= 10) {
                for (double m : {1.0, 1.1, 1.3, 2.0, 2.2, 3.3, 4.4, 4.47, 5.5, 7.7, 8.9, 9.99}) {
                    const double peak = decade * m;
                    TrendScale scale;
                    scale.setWidth(600);
                    scale.setHeight(240);
                    scale.setUnit(unit);
                    scale.setSamples(daily({peak}));
                    const QVariantList marks = scale.valueMarks();
                    const QString what = QStringLiteral("unit %1 peak %2").arg(int(unit)).arg(peak);
                    QVERIFY2(marks.size() >= 2, qPrintable(what));
                    QSet<QString> seen;
                    for (const QVariant &v : marks) {
                        const QVariantMap mark = v.toMap();
                        const QString text = mark.value(QStringLiteral("text")).toString();
                        QVERIFY2(!seen.contains(text), qPrintable(what + " repeats " + text));
                        seen.insert(text);
                        // Recovers the value a mark stands for from its y: the fraction of the
                        // plot height above the bottom, times the top, reading the bottom as zero.
                        const double value = (scale.plot().bottom() - mark.value(QStringLiteral("y")).toDouble())
                                             / scale.plot().height() * scale.top();
                        const double stated = statedValue(text);
                        // The stated number must match within a millionth of the top, or of 1 when
                        // the top is smaller, so a label rounded to too few digits fails.
                        QVERIFY2(std::abs(stated - value) <= 1e-6 * std::max(1.0, scale.top()),
                                 qPrintable(what + " states " + text + " at "
                                            + QString::number(value, 'g', 12)));
                        // Token marks must state whole numbers.
                        if (unit == TrendScale::Tokens)
                            QCOMPARE(stated, std::round(stated));
                    }
                }
            }
        }
    }

    void scaleWithAxesLabelsBothAxes()
    {
        TrendScale scale;
        scale.setWidth(600);
        scale.setHeight(240);
        scale.setSamples(daily({0, 10, 40, 20, 100}));
        const QVariantList marks = scale.valueMarks();
        // Peak 100 gives the same $0 to $125 axis as the $ 99 row, with six marks.
        QCOMPARE(marks.size(), 6);
        QCOMPARE(marks.first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("$0"));
        QCOMPARE(marks.last().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("$125"));
        // With axes on, the plot leaves a left margin for the value labels and a bottom margin for
        // the time labels.
        QVERIFY(scale.plot().left() > 20); // room for "$125"
        QVERIFY(scale.plot().bottom() < 240);
        QVERIFY(!scale.timeMarks().isEmpty());
        // Turning axes off empties both mark lists.
        scale.setAxes(false);
        QVERIFY(scale.valueMarks().isEmpty());
        QVERIFY(scale.timeMarks().isEmpty());
    }
};

QTEST_MAIN(TrendTest)
#include "trend_test.moc"

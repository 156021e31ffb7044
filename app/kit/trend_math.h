// The arithmetic of the trend chart, free of any view: the value axis's
// rounded top, tick values, the monotone curve through the points, the
// nearest point in time and where the hover tip goes.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace vesh::kit {

// One value of a series; the time as seconds since the Unix epoch.
struct TrendSample {
    double seconds = 0;
    double value = 0;
};

// What the value axis counts. It decides the finest step between marks
// (the grain) and how a mark reads.
enum class ValueUnit { Dollars, Tokens };
// A cent; one token.
double grainOf(ValueUnit unit);
// A mark's text on an axis whose marks are `step` apart: whole dollars when
// the step is a whole number of dollars, else cents; tokens exactly, shortened
// with k, M or B ("2.5k"). Marks a step apart never read alike.
QString valueMarkText(double value, double step, ValueUnit unit);

// Height of the value axis above the floor: five round intervals that hold
// the extent with 12 % headroom. 1 for anything not above 0 (NaN included).
// With a grain, every interval is a whole number of grains.
double niceMax(double extent, double grain = 0);

// Top of the value axis for a series and its floor (never the floor itself).
double trendTop(std::span<const TrendSample> samples, double floor, double grain = 0);

// Round values from lo to hi, about `desired` of them; with a grain, a whole
// number of grains apart.
std::vector<double> valueTicks(double lo, double hi, int desired, double grain = 0);

// Local-midnight instants (seconds) for the time axis, about `desired` of them,
// stepping by days, weeks or months.
std::vector<double> timeTicks(double startSeconds, double endSeconds, int desired);

// Greedy label dropping: labels centred on `centers` (each `widths` wide) are
// kept from the first on when they do not come closer than `gap` to the last
// kept one; a label is shifted inside [0, extent]. Gives the kept indexes and
// their left edges.
struct KeptLabel {
    int index = 0;
    double left = 0;
};
std::vector<KeptLabel> dropCollidingLabels(std::span<const double> centers,
                                           std::span<const double> widths, double extent,
                                           double gap);

// A cubic Bézier path: a start and one (control, control, end) per segment.
struct CubicSegment {
    QPointF c1, c2, to;
};
struct CubicPath {
    QPointF start;
    std::vector<CubicSegment> segments;
};

// Monotone cubic (Fritsch–Carlson) through points with increasing x: each
// segment stays within the y range of its two ends, so the curve never leaves
// the band the points lie in.
CubicPath monotoneCurve(std::span<const QPointF> points);

// SVG path text of a curve; with `baselineY`, closed down to that line (the
// filled area under the curve).
QString svgPathText(const CubicPath &path, std::optional<double> baselineY = std::nullopt);

// Index of the sample nearest in time to `seconds` (ties to the earlier one);
// samples in ascending time. Binary search.
std::optional<int> nearestSample(std::span<const TrendSample> samples, double seconds);

// Centre of a tip of `tip` size for a point at `point`, kept inside `plot`:
// right of the point with a 14-point gap, else left of it (not past the
// plot's left edge); vertically on the point, held inside the plot.
QPointF tipCentre(const QRectF &plot, const QPointF &point, const QSizeF &tip);

} // namespace vesh::kit

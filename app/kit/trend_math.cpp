/*
 * Computes the geometry and labels of a trend chart: the top of the value axis, round value and
 * calendar marks, which axis labels fit, a smooth path through the samples and where a hover
 * tooltip goes. trendTop sizes the axis with niceMax, valueTicks places marks within a range and
 * valueMarkText writes them. Each honours the unit's grain from grainOf, so no mark falls between
 * representable amounts. monotoneCurve turns plotted points into cubic segments that svgPathText
 * serialises, while nearestSample and tipCentre serve the hover readout, with samples in ascending
 * time order.
 */
#include "app/kit/trend_math.h"

#include "app/kit/format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <string>
#include <array>
#include <cmath>
#include <limits>

namespace vesh::kit {

namespace {

// Whether a step can be marked at the unit's finest grain: a whole number of
// grains (any step when there is no grain).
bool onGrain(double step, double grain)
{
    // A grain that is zero, negative or NaN means no restriction. With grain 0.01, step 0.05 is 5
    // grains and passes, 0.025 is 2.5 grains and fails, and anything under one grain fails. The
    // tolerances absorb floating error from the division.
    if (!(grain > 0))
        return true;
    const double grains = step / grain;
    return grains >= 1 - 1e-9 && std::abs(grains - std::round(grains)) < 1e-6 * grains;
}

} // namespace

double grainOf(ValueUnit unit)
{
    // Token counts are whole numbers; every other unit is marked in hundredths.
    return unit == ValueUnit::Tokens ? 1 : 0.01;
}

QString valueMarkText(double value, double step, ValueUnit unit)
{
    if (unit == ValueUnit::Dollars) {
        // Whole-dollar steps use usdWhole and fractional steps use usd. The test tolerates
        // rounding error in proportion to the step.
        const bool whole = std::abs(step - std::round(step)) < 1e-9 * std::max(1.0, step);
        return whole ? format::usdWhole(value) : format::usd(value);
    }
    // Tokens: the largest of k, M, B that the value reaches, with as many
    // decimals as the value needs and no trailing zeros.
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // Rounded first, then sized by magnitude, so negative counts pick their suffix the same way.
    // For example, 1,250,000 reaches 1e6, so 1.25 is written with six decimals. Its trailing zeros
    // and any bare dot are chopped, and M is appended.
    const double count = std::round(value);
    const double size = std::abs(count);
    struct Scale {
        double by;
        char suffix;
        int decimals;
    };
    // Scales run largest first, so a value takes the biggest suffix it reaches. Each scale's
    // decimal count equals its exponent, so no digit of the whole count is lost.
    constexpr std::array scales{Scale{1e9, 'B', 9}, Scale{1e6, 'M', 6}, Scale{1e3, 'k', 3}};
    for (const Scale &s : scales) {
        if (size < s.by)
            continue;
        QString text = format::fixed(count / s.by, s.decimals);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text + QLatin1Char(s.suffix);
    }
    // Counts under 1000 are written whole, without a suffix.
    return format::fixed(count, 0);
}

double niceMax(double extent, double grain)
{
    // An extent that is empty, non-positive or non-finite gets a fixed axis: five grains when the
    // grain exceeds 1, otherwise 1.
    if (!(extent > 0) || !std::isfinite(extent))
        return grain > 1 ? 5 * grain : 1;
    // Adds 12 % headroom and splits it into five intervals. It then takes the smallest listed
    // multiple of the step's power of ten that covers the step and is a whole number of grains.
    // For example, extent 100 with grain 0.01 gives step 22.4 and decade 10, and 25 fits first, so
    // the top is 125. Tokens with extent 2 give step 0.448; 0.5 and 0.6 fall under a grain, so the
    // interval is 1 and the top is 5.
    const double step = extent * 1.12 / 5;
    const double decade = std::pow(10.0, std::floor(std::log10(step)));
    constexpr std::array multipliers{1.0, 2.0, 2.5, 3.0, 5.0, 6.0, 10.0};
    double interval = step;
    for (double m : multipliers) {
        if (decade * m >= step && onGrain(decade * m, grain)) {
            interval = decade * m;
            break;
        }
    }
    // Below the grain no interval can be marked; one grain per interval.
    if (grain > 0 && interval < grain)
        interval = grain;
    return 5 * interval;
}

double trendTop(std::span<const TrendSample> samples, double floor, double grain)
{
    // Seeding from the first sample lets an all-negative series keep its true peak; with no
    // samples the peak stays 0.
    double peak = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        peak = i == 0 ? samples[i].value : std::max(peak, samples[i].value);
    double extent = peak - floor;
    if (!(extent > 0))
        extent = 0;
    double top = floor + niceMax(extent, grain);
    // Keeps the axis at least 0.0001 tall when the peak does not rise above the floor.
    if (!(top > floor + 0.0001))
        top = floor + 0.0001;
    // At magnitudes where even that sum rounds back to the floor, the next
    // double up keeps the axis from collapsing to nothing.
    if (!(top > floor))
        top = std::nextafter(floor, std::numeric_limits<double>::infinity());
    return top;
}

namespace {

// A round step (1, 2, 2.5, 5 × a power of ten) near span / desired, a whole
// number of grains when there is a grain.
double roundStep(double span, int desired, double grain)
{
    // A desired count below 1 counts as 1. For example, span 125 with 5 desired gives raw 25 and
    // decade 10, and 25 is the first multiple not below raw. The 0.999 factor lets a raw value a
    // hair above a round step still choose that step. When no listed multiple fits the grain, the
    // raw step is used, raised to at least one grain.
    const double raw = span / std::max(desired, 1);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0}) {
        const double step = decade * m;
        if (step >= raw * 0.999 && onGrain(step, grain))
            return step;
    }
    return grain > 0 ? std::max(raw, grain) : raw;
}

double localMidnight(QDate day)
{
    // Gives the epoch seconds of the day's local midnight, the instant at which that day's mark
    // sits.
    return double(day.startOfDay().toSecsSinceEpoch());
}

} // namespace

std::vector<double> valueTicks(double lo, double hi, int desired, double grain)
{
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return ticks;
    const double step = roundStep(hi - lo, desired, grain);
    // Each tick is k × step rather than a running sum, so error does not build up across marks.
    // eps widens both ends, so a bound that equals a tick within rounding still gets that tick.
    const double eps = step * 1e-9;
    for (double k = std::ceil((lo - eps) / step);; ++k) {
        double v = k * step;
        if (v > hi + eps)
            break;
        // Snaps a near-zero product to exact 0, so the zero mark is not a tiny negative number.
        if (std::abs(v) < eps)
            v = 0;
        ticks.push_back(v);
        // Stops after 1001 marks, whatever the step.
        if (ticks.size() > 1000)
            break;
    }
    return ticks;
}

std::vector<double> timeTicks(double startSeconds, double endSeconds, int desired)
{
    std::vector<double> ticks;
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds) || !(endSeconds > startSeconds))
        return ticks;
    // The range is narrowed inward to whole seconds, and its dates are read in local time,
    // matching localMidnight.
    const QDate first = QDateTime::fromSecsSinceEpoch(qint64(std::ceil(startSeconds))).date();
    const QDate last = QDateTime::fromSecsSinceEpoch(qint64(std::floor(endSeconds))).date();
    const qint64 days = first.daysTo(last) + 1;
    const int want = std::max(desired, 1);

    // A day is kept only when its midnight lies inside the range, so the first day drops out when
    // the range starts after its midnight.
    auto keep = [&](QDate d) {
        const double s = localMidnight(d);
        if (s >= startSeconds && s <= endSeconds)
            ticks.push_back(s);
    };
    // Day steps align to the Julian day so that marks stay put as the range
    // slides; 7 and 14 land on Mondays.
    for (int step : {1, 2, 3, 7, 14}) {
        // Takes the first step whose day count, by integer division, is at most the wanted number.
        // For example, 30 days with 6 wanted fails at 1, 2 and 3 (30, 15, 10) and picks 7, one
        // mark each Monday.
        if (days / step <= want) {
            for (QDate d = first; d <= last; d = d.addDays(1)) {
                if (d.toJulianDay() % step == 0)
                    keep(d);
            }
            return ticks;
        }
    }
    // Months are counted inclusively. A range over 14 months with 6 wanted picks step 3, and the
    // month-index test then keeps the first of January, April, July and October. Step 120 is taken
    // whatever the count.
    const int months = (last.year() - first.year()) * 12 + last.month() - first.month() + 1;
    for (int step : {1, 2, 3, 6, 12, 24, 60, 120}) {
        if (months / step <= want || step == 120) {
            for (QDate d(first.year(), first.month(), 1); d <= last; d = d.addMonths(1)) {
                if ((d.year() * 12 + d.month() - 1) % step == 0)
                    keep(d);
            }
            return ticks;
        }
    }
    return ticks;
}

std::vector<KeptLabel> dropCollidingLabels(std::span<const double> centers,
                                           std::span<const double> widths, double extent,
                                           double gap)
{
    std::vector<KeptLabel> kept;
    // Greedy in input order: each label is clamped into 0..extent and kept only if it starts at
    // least gap after the right edge of the last kept label. For example, widths 40, gap 8 and
    // centres 20, 50 and 100 give lefts 0, 30 and 80; the second label is dropped, because 30 < 40
    // + 8.
    const size_t n = std::min(centers.size(), widths.size());
    double lastRight = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        const double w = widths[i];
        double left = centers[i] - w / 2;
        left = std::max(0.0, std::min(left, extent - w));
        if (left < lastRight + gap)
            continue;
        kept.push_back({int(i), left});
        lastRight = left + w;
    }
    return kept;
}

CubicPath monotoneCurve(std::span<const QPointF> p)
{
    CubicPath path;
    const size_t n = p.size();
    if (n == 0)
        return path;
    path.start = p[0];
    if (n == 1)
        return path;

    // h holds the segment widths, d their slopes (0 where two points share an x) and m the tangent
    // at each point.
    std::vector<double> h(n - 1), d(n - 1), m(n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = p[k + 1].x() - p[k].x();
        d[k] = h[k] > 0 ? (p[k + 1].y() - p[k].y()) / h[k] : 0;
    }
    // The ends take their one-sided slope. Interior points average the neighbouring slopes, or
    // take 0 at a peak or valley, where those slopes differ in sign.
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
        m[k] = d[k - 1] * d[k] > 0 ? (d[k - 1] + d[k]) / 2 : 0;
    // Fritsch–Carlson: flat segments keep flat ends, and the tangents are
    // shrunk into the circle of radius 3 so no segment overshoots its ends.
    for (size_t k = 0; k + 1 < n; ++k) {
        // Each pass may change m[k + 1], which the next segment then tests, so the loop must run
        // left to right.
        if (d[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / d[k];
        const double b = m[k + 1] / d[k];
        const double s = a * a + b * b;
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[k] = t * a * d[k];
            m[k + 1] = t * b * d[k];
        }
    }
    path.segments.reserve(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        // Converts Hermite to Bézier: the control points sit a third of the way along x, offset by
        // tangent × h / 3. For example, (0,0), (1,1), (2,1) get tangents 1, 0, 0, so the first
        // segment has controls (0.33, 0.33) and (0.67, 1).
        const double third = h[k] / 3;
        const double y0 = p[k].y(), y1 = p[k + 1].y();
        const double lo = std::min(y0, y1), hi = std::max(y0, y1);
        // Rounding may push a control point a hair past an end; hold it.
        const double c1y = std::clamp(y0 + m[k] * third, lo, hi);
        const double c2y = std::clamp(y1 - m[k + 1] * third, lo, hi);
        path.segments.push_back({QPointF(p[k].x() + third, c1y), QPointF(p[k + 1].x() - third, c2y),
                                 p[k + 1]});
    }
    return path;
}

namespace {

// Two decimals through to_chars: the path text is rebuilt on every layout.
void appendNumber(std::string &out, double v)
{
    char buf[32];
    // Uses fixed format with two decimals, so 3.14159 appends 3.14, with a dot whatever the
    // locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
}

void appendPoint(std::string &out, const QPointF &pt)
{
    appendNumber(out, pt.x());
    out += ' ';
    appendNumber(out, pt.y());
}

} // namespace

QString svgPathText(const CubicPath &path, std::optional<double> baselineY)
{
    std::string out;
    out.reserve(path.segments.size() * 48 + 64);
    // Moves to the start, then writes one C command per segment, with both control points and the
    // end point.
    out += 'M';
    appendPoint(out, path.start);
    for (const auto &s : path.segments) {
        out += 'C';
        appendPoint(out, s.c1);
        out += ' ';
        appendPoint(out, s.c2);
        out += ' ';
        appendPoint(out, s.to);
    }
    // With a baseline, the path drops straight down from the last point, runs back under the first
    // and closes, giving an area to fill. With no segments, both drops share the start's x.
    if (baselineY) {
        const QPointF end = path.segments.empty() ? path.start : path.segments.back().to;
        out += 'L';
        appendPoint(out, QPointF(end.x(), *baselineY));
        out += 'L';
        appendPoint(out, QPointF(path.start.x(), *baselineY));
        out += 'Z';
    }
    // Every character written is ASCII, so Latin-1 decoding reproduces it exactly.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<int> nearestSample(std::span<const TrendSample> samples, double seconds)
{
    if (samples.empty() || std::isnan(seconds))
        return std::nullopt;
    // Inside the range, the binary search keeps samples[lo] before the query and samples[hi] at or
    // after it; with fewer than three samples, the first and last are compared directly. For
    // example, times 10, 20, 30 and query 24 end with lo 1 and hi 2, at distances 4 and 6, so
    // index 1 is returned. Ties go to the earlier sample.
    size_t lo = 0, hi = samples.size() - 1;
    if (samples.size() >= 3) {
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (samples[mid].seconds < seconds)
                lo = mid;
            else
                hi = mid;
        }
    }
    const double dl = std::abs(samples[lo].seconds - seconds);
    const double dh = std::abs(samples[hi].seconds - seconds);
    return int(dl <= dh ? lo : hi);
}

QPointF tipCentre(const QRectF &plot, const QPointF &point, const QSizeF &tip)
{
    const double w = tip.width(), h = tip.height();
    double x;
    // Places the tip 14 px right of the point when it fits inside the plot; otherwise it goes 14
    // px to the left, but never past the plot's left edge.
    if (point.x() + 14 + w <= plot.right())
        x = point.x() + 14 + w / 2;
    else
        x = std::max(point.x() - 14 - w / 2, plot.left() + w / 2);
    double y;
    // Vertically, the tip follows the point, clamped so it stays inside the plot; a tip taller
    // than the plot is centred on it.
    if (h >= plot.height())
        y = plot.center().y();
    else
        y = std::min(std::max(point.y(), plot.top() + h / 2), plot.bottom() - h / 2);
    return {x, y};
}

} // namespace vesh::kit

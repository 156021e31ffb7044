/*
 * Works out the chart's layout lazily. Each setter stores its input and calls invalidate, which
 * marks the layout dirty and emits inputChanged; the constructor forwards that signal to
 * layoutChanged. Each derived getter and invokable first calls ensure, which runs layout only
 * while dirty, so several input changes in a row cost one layout at the next read. layout works in
 * a fixed order: axis top, value labels, plot rectangle, point positions, curve paths, then marks.
 * The value labels come early because their width sets the plot's left edge, and every position
 * depends on that edge.
 */
#include "app/kit/trend_scale.h"

#include "app/kit/format.h"
#include "app/kit/icu_dates.h"
#include "app/kit/theme.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QVariantMap>

#include <cmath>

namespace vesh::kit {

namespace {

// These are the rough counts asked of the tick functions. labelGap is the spacing kept beside and
// below the plot and between kept time labels.
constexpr int valueMarkCount = 5;
constexpr int timeMarkCount = 6;
constexpr double labelGap = 6;

} // namespace

ValueUnit TrendScale::valueUnit() const
{
    return unit_ == Tokens ? ValueUnit::Tokens : ValueUnit::Dollars;
}

TrendScale::TrendScale(QObject *parent) : QObject(parent)
{
    // Any input change also announces a new layout. QML then re-reads the derived properties, and
    // the first read runs layout through ensure.
    connect(this, &TrendScale::inputChanged, this, &TrendScale::layoutChanged);
}

void TrendScale::setPoints(const QVariantList &points)
{
    // This setter and setYLabel always invalidate, even for an equal value, unlike the numeric
    // setters.
    points_ = points;
    std::vector<TrendSample> samples;
    samples.reserve(size_t(points.size()));
    for (const QVariant &p : points) {
        const QVariantMap m = p.toMap();
        const QDateTime at = m.value(QStringLiteral("date")).toDateTime();
        bool ok = false;
        const double value = m.value(QStringLiteral("value")).toDouble(&ok);
        // A point whose date is invalid or whose value does not convert to a number is dropped, so
        // count can be smaller than points.size(). The remaining points keep their given order.
        if (!at.isValid() || !ok)
            continue; // a point without a date or a number cannot be placed
        samples.push_back({double(at.toMSecsSinceEpoch()) / 1000.0, value});
    }
    samples_ = std::move(samples);
    invalidate();
}

void TrendScale::setSamples(std::vector<TrendSample> samples)
{
    samples_ = std::move(samples);
    // The points property is emptied, so it no longer mirrors what is drawn.
    points_.clear();
    invalidate();
}

void TrendScale::setFloor(double floor)
{
    // The check against the stored floor comes after the replacement, so passing NaN while the
    // floor is 0 changes nothing.
    if (!std::isfinite(floor))
        floor = 0; // a floor that is no number cannot anchor the axis
    if (floor == floor_)
        return;
    floor_ = floor;
    invalidate();
}

void TrendScale::setAxes(bool axes)
{
    if (axes == axes_)
        return;
    axes_ = axes;
    invalidate();
}

void TrendScale::setWidth(double width)
{
    if (width == width_)
        return;
    width_ = width;
    invalidate();
}

void TrendScale::setHeight(double height)
{
    if (height == height_)
        return;
    height_ = height;
    invalidate();
}

void TrendScale::setUnit(Unit unit)
{
    if (unit == unit_)
        return;
    unit_ = unit;
    invalidate();
}

void TrendScale::setYLabel(const QJSValue &label)
{
    yLabel_ = label;
    invalidate();
}

void TrendScale::invalidate()
{
    dirty_ = true;
    emit inputChanged();
}

void TrendScale::ensure() const
{
    // The getters are const, so the cast lets a read run the pending layout before the cached
    // results are returned.
    if (dirty_)
        const_cast<TrendScale *>(this)->layout();
}

double TrendScale::top() const
{
    ensure();
    return top_;
}

QRectF TrendScale::plot() const
{
    ensure();
    return plot_;
}

QString TrendScale::linePath() const
{
    ensure();
    return linePath_;
}

QString TrendScale::areaPath() const
{
    ensure();
    return areaPath_;
}

QVariantList TrendScale::valueMarks() const
{
    ensure();
    return valueMarks_;
}

QVariantList TrendScale::timeMarks() const
{
    ensure();
    return timeMarks_;
}

QString TrendScale::labelFor(double value, double step) const
{
    if (yLabel_.isCallable()) {
        // The callable gets only the value, not the step. If it throws, the unit's own text is
        // used instead.
        const QJSValue text = QJSValue(yLabel_).call({QJSValue(value)});
        if (!text.isError())
            return text.toString();
    }
    return valueMarkText(value, step, valueUnit());
}

void TrendScale::layout()
{
    // The flag is cleared first, so getters reached from inside layout do not start it again.
    dirty_ = false;
    ++layouts_;
    const double grain = grainOf(valueUnit());
    top_ = trendTop(samples_, floor_, grain);

    const QFontMetricsF metrics(textFont(11));
    const double lineHeight = std::ceil(metrics.height());

    // Value marks first: their widest label decides the plot's left edge.
    std::vector<double> values;
    QStringList valueTexts;
    double labelWidth = 0;
    if (axes_) {
        values = valueTicks(floor_, top_, valueMarkCount, grain);
        // The distance between the first two ticks decides how every label reads. With fewer than
        // two ticks, the grain stands in (a cent for dollars).
        const double step = values.size() >= 2 ? values[1] - values[0] : grain;
        for (double v : values) {
            valueTexts << labelFor(v, step);
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(valueTexts.back()));
        }
    }
    if (axes_) {
        // The plot starts after the widest value label plus the gap. It keeps half a line at the
        // top so the top label fits, and a line plus the gap at the bottom for time labels. For
        // example, a widest label of 31.4 gives left 38, and a width of 300 then gives a plot
        // width of 261.
        const double left = std::ceil(labelWidth) + labelGap;
        const double topInset = lineHeight / 2;
        plot_ = QRectF(left, topInset, std::max(0.0, width_ - left - 1),
                       std::max(0.0, height_ - topInset - lineHeight - labelGap));
    } else {
        plot_ = QRectF(0, 0, std::max(0.0, width_), std::max(0.0, height_));
    }

    const double span = top_ - floor_;
    auto yOf = [&](double v) {
        // The floor maps to the plot's bottom and top_ to its top, with values outside clamped. A
        // NaN ratio, as from a zero span, puts the point on the bottom. With floor 0, top 10 and a
        // plot from y 5 with height 100, the value 5 maps to y 55.
        const double r = (v - floor_) / span;
        const double f = std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0);
        return plot_.bottom() - f * plot_.height();
    };
    const double t0 = samples_.empty() ? 0 : samples_.front().seconds;
    const double t1 = samples_.empty() ? 0 : samples_.back().seconds;
    auto xOf = [&](double t) {
        // The first and last samples set the time span. When they share an instant, or there is a
        // single sample, every point sits at the plot's horizontal centre.
        if (t1 <= t0)
            return plot_.center().x();
        return plot_.left() + (t - t0) / (t1 - t0) * plot_.width();
    };

    positions_.clear();
    positions_.reserve(samples_.size());
    for (const TrendSample &s : samples_)
        positions_.push_back({xOf(s.seconds), yOf(s.value)});
    // A curve needs two points. The area path is the same curve closed down to the plot's bottom.
    if (positions_.size() >= 2) {
        const CubicPath curve = monotoneCurve(positions_);
        linePath_ = svgPathText(curve);
        areaPath_ = svgPathText(curve, plot_.bottom());
    } else {
        linePath_.clear();
        areaPath_.clear();
    }

    valueMarks_.clear();
    // values and valueTexts were filled in the same loop, so they have equal length. Both are
    // empty without axes.
    for (size_t i = 0; i < values.size(); ++i)
        valueMarks_.append(QVariantMap{{QStringLiteral("y"), yOf(values[i])},
                                       {QStringLiteral("text"), valueTexts[qsizetype(i)]}});

    timeMarks_.clear();
    // Time marks need axes and a real span of time.
    if (axes_ && t1 > t0) {
        const std::vector<double> ticks = timeTicks(t0, t1, timeMarkCount);
        std::vector<double> centres, widths;
        QStringList texts;
        for (double t : ticks) {
            // Abbreviated month and day in the user's locale and time zone.
            texts << formatInstant(std::int64_t(std::llround(t * 1000)), "MMMd", currentLocaleId());
            centres.push_back(xOf(t));
            widths.push_back(metrics.horizontalAdvance(texts.back()));
        }
        // Labels are spread over the whole chart width, not only the plot, so a label may extend
        // left of the plot.
        for (const KeptLabel &k : dropCollidingLabels(centres, widths, width_, labelGap))
            timeMarks_.append(QVariantMap{{QStringLiteral("x"), k.left},
                                          {QStringLiteral("text"), texts[k.index]}});
    }
}

int TrendScale::hoverAfterMove(double x, int current) const
{
    ensure();
    if (samples_.empty())
        return -1;
    if (!(plot_.width() > 0) || !std::isfinite(x))
        return current;
    const double t0 = samples_.front().seconds, t1 = samples_.back().seconds;
    // This inverts xOf over the first-to-last sample span. With the plot left at 40 and a width of
    // 200, x 140 maps to the midpoint of that span. With one sample, t is t0 and index 0 comes
    // back.
    const double t = t0 + (x - plot_.left()) / plot_.width() * (t1 - t0);
    return nearestSample(samples_, t).value_or(-1);
}

QPointF TrendScale::pointAt(int index) const
{
    ensure();
    // An index out of range gives a NaN point instead of a position.
    if (!isValidIndex(index))
        return {qQNaN(), qQNaN()};
    return positions_[size_t(index)];
}

QPointF TrendScale::tipCentreFor(int index, double tipWidth, double tipHeight) const
{
    ensure();
    if (!isValidIndex(index))
        return {qQNaN(), qQNaN()};
    // The tip is placed against the plot rectangle and positions from the same layout, so it
    // matches what is drawn.
    return tipCentre(plot_, positions_[size_t(index)], QSizeF(tipWidth, tipHeight));
}

} // namespace vesh::kit

// The trend chart's layout for QML: scales, axis marks, the curve and the
// hover arithmetic. Inputs are the chart's size, its points, floor and
// look; everything else is worked out once per change of those inputs.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/kit/trend_math.h"

namespace vesh::kit {

class TrendScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each point is an object with `date` (a Date) and `value` (a number),
    // oldest first.
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY inputChanged)
    Q_PROPERTY(double floor READ floor WRITE setFloor NOTIFY inputChanged)
    Q_PROPERTY(bool axes READ axes WRITE setAxes NOTIFY inputChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputChanged)
    // What the values count: it sets the finest step between value marks and
    // how they read.
    Q_PROPERTY(Unit unit READ unit WRITE setUnit NOTIFY inputChanged)
    // Value-axis label text, given the mark's value; when not set, the unit's
    // own text, exact at the marks' step.
    Q_PROPERTY(QJSValue yLabel READ yLabel WRITE setYLabel NOTIFY inputChanged)

    Q_PROPERTY(int count READ count NOTIFY layoutChanged)
    Q_PROPERTY(double top READ top NOTIFY layoutChanged)
    Q_PROPERTY(QRectF plot READ plot NOTIFY layoutChanged)
    Q_PROPERTY(QString linePath READ linePath NOTIFY layoutChanged)
    Q_PROPERTY(QString areaPath READ areaPath NOTIFY layoutChanged)
    // {y, text} per value mark and {x, text} per kept time label, in chart
    // coordinates (x is the label's left edge).
    Q_PROPERTY(QVariantList valueMarks READ valueMarks NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList timeMarks READ timeMarks NOTIFY layoutChanged)

public:
    enum Unit { Dollars, Tokens };
    Q_ENUM(Unit)

    explicit TrendScale(QObject *parent = nullptr);

    QVariantList points() const { return points_; }
    void setPoints(const QVariantList &points);
    void setSamples(std::vector<TrendSample> samples);
    double floor() const { return floor_; }
    void setFloor(double floor);
    bool axes() const { return axes_; }
    void setAxes(bool axes);
    double width() const { return width_; }
    void setWidth(double width);
    double height() const { return height_; }
    void setHeight(double height);
    Unit unit() const { return unit_; }
    void setUnit(Unit unit);
    QJSValue yLabel() const { return yLabel_; }
    void setYLabel(const QJSValue &label);

    int count() const { return int(samples_.size()); }
    double top() const;
    QRectF plot() const;
    QString linePath() const;
    QString areaPath() const;
    QVariantList valueMarks() const;
    QVariantList timeMarks() const;

    // The hovered index after the pointer moved to x (chart coordinates):
    // the nearest point in time, -1 when there is none, `current` when x
    // gives no instant.
    Q_INVOKABLE int hoverAfterMove(double x, int current) const;
    Q_INVOKABLE bool isValidIndex(int index) const { return index >= 0 && index < count(); }
    // Position of point i in chart coordinates.
    Q_INVOKABLE QPointF pointAt(int index) const;
    Q_INVOKABLE QPointF tipCentreFor(int index, double tipWidth, double tipHeight) const;

    // How many times the layout was worked out (for tests of caching).
    int layouts() const { return layouts_; }

signals:
    void inputChanged();
    void layoutChanged();

private:
    void invalidate();
    void ensure() const;
    void layout();
    QString labelFor(double value, double step) const;
    ValueUnit valueUnit() const;

    QVariantList points_;
    std::vector<TrendSample> samples_;
    double floor_ = 0;
    bool axes_ = true;
    double width_ = 0, height_ = 0;
    Unit unit_ = Dollars;
    QJSValue yLabel_;

    // Derived.
    bool dirty_ = true;
    int layouts_ = 0;
    double top_ = 1;
    QRectF plot_;
    std::vector<QPointF> positions_;
    QString linePath_, areaPath_;
    QVariantList valueMarks_, timeMarks_;
};

} // namespace vesh::kit

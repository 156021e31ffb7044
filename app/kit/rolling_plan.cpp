#include "app/kit/rolling_plan.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vesh::kit {

namespace {

// Grapheme clusters, so a glyph made of several code units moves as one.
QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        out << text.mid(from, to - from);
        from = to;
    }
    return out;
}

} // namespace

RollPlan rollPlan(const QString &before, const QString &after, double oldValue, double newValue)
{
    RollPlan plan;
    plan.direction = newValue > oldValue ? 1 : newValue < oldValue ? -1 : 0;
    const QStringList a = graphemes(after), b = graphemes(before);
    plan.glyphs.resize(size_t(a.size()));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const qsizetype fromRight = a.size() - 1 - i;
        const qsizetype j = b.size() - 1 - fromRight;
        RollGlyph &g = plan.glyphs[size_t(i)];
        g.glyph = a[i];
        g.previous = j >= 0 ? b[j] : QString();
        g.rolls = g.glyph != g.previous;
    }
    return plan;
}

void RollingPlan::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    schedule();
}

void RollingPlan::setValue(double value)
{
    if (value == value_ || (std::isnan(value) && std::isnan(value_)))
        return;
    value_ = value;
    schedule();
}

// Text and value arrive as two separate writes in either order; the plan is
// made once both have landed.
void RollingPlan::schedule()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &RollingPlan::replan, Qt::QueuedConnection);
}

void RollingPlan::replan()
{
    pending_ = false;
    if (planned_ && text_ == shownText_)
        return;
    RollPlan plan = rollPlan(shownText_, text_, shownValue_, value_);
    direction_ = planned_ ? plan.direction : 0;
    glyphs_.clear();
    for (RollGlyph &g : plan.glyphs) {
        g.rolls = g.rolls && planned_; // the first figure appears as it is
        glyphs_.append(QVariant::fromValue(g));
    }
    planned_ = true;
    shownText_ = text_;
    shownValue_ = value_;
    emit changed();
}

} // namespace vesh::kit

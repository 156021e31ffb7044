// Which glyphs of a rolling figure roll when its text changes. The texts are
// aligned at the right, so units stay in place and a longer figure grows to
// the left; a glyph rolls when it differs from the one it replaces.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vesh::kit {

struct RollGlyph {
    Q_GADGET
    QML_VALUE_TYPE(rollGlyph)
    Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
    Q_PROPERTY(QString previous MEMBER previous CONSTANT)
    Q_PROPERTY(bool rolls MEMBER rolls CONSTANT)
public:
    QString glyph;    // shown after the change
    QString previous; // shown before it at this place; empty where the text grew
    bool rolls = false;
    bool operator==(const RollGlyph &) const = default;
};

struct RollPlan {
    std::vector<RollGlyph> glyphs;
    int direction = 0; // 1: the value grew, -1: it shrank, 0: the same
};

RollPlan rollPlan(const QString &before, const QString &after, double oldValue, double newValue);

// QML face: keeps the last text and value, and plans each change.
class RollingPlan : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QVariantList glyphs READ glyphs NOTIFY changed)
    Q_PROPERTY(int direction READ direction NOTIFY changed)
public:
    using QObject::QObject;
    QString text() const { return text_; }
    double value() const { return value_; }
    void setText(const QString &text);
    void setValue(double value);
    QVariantList glyphs() const { return glyphs_; }
    int direction() const { return direction_; }

signals:
    void changed();

public:
    // Plans now instead of after the pending writes (tests, first show).
    Q_INVOKABLE void replan();

private:
    void schedule();
    bool pending_ = false;
    bool planned_ = false;
    QString text_, shownText_;
    double value_ = 0, shownValue_ = 0;
    QVariantList glyphs_;
    int direction_ = 0;
};

} // namespace vesh::kit

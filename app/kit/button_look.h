// How the four button styles look for a given pointer and enabled state,
// and when a button takes the hover look. Colours come from the active
// palette when asked, so a change of appearance shows at the next redraw.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include "app/kit/theme.h"

namespace vesh::kit {



namespace ButtonKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(ButtonKind)
enum Value { Primary, Soft, Circle, Icon };
Q_ENUM_NS(Value)
} // namespace ButtonKind

struct ButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(buttonLook)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor label MEMBER label CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(double scale MEMBER scale CONSTANT)
    Q_PROPERTY(double opacity MEMBER opacity CONSTANT)
public:
    QColor fill;   // transparent where the style draws no ground
    QColor label;
    QColor border; // transparent where the style draws no border
    double scale = 1;
    double opacity = 1;
    bool operator==(const ButtonLook &) const = default;
};

struct ButtonInput {
    ButtonKind::Value kind = ButtonKind::Primary;
    QColor color;             // the primary button's fill
    bool destructive = false; // soft button: red label
    bool filled = false;      // circle button: white ground and border at rest
    bool hovering = false;
    bool pressed = false;
    bool enabled = true;
};

ButtonLook buttonLook(const ButtonInput &in, const ThemePalette &palette, const QColor &card,
                      const QColor &red);

// The hover flag after the pointer enters (inside) or leaves: primary, soft
// and circle buttons light up only while enabled; the icon button always.
bool hoverAfterPointer(ButtonKind::Value kind, bool inside, bool enabled);

// Width of a capsule button for its label's width and its height.
double capsuleWidth(ButtonKind::Value kind, double labelWidth, double height);

// A rounded-rectangle hit area for an item's containmentMask: clicks and
// hover count only inside the capsule, circle or rounded square.
class RoundMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width MEMBER width_ NOTIFY changed)
    Q_PROPERTY(double height MEMBER height_ NOTIFY changed)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY changed)
public:
    using QObject::QObject;
    Q_INVOKABLE bool contains(const QPointF &point) const;

signals:
    void changed();

private:
    double width_ = 0, height_ = 0, radius_ = 0;
};

// QML face.
class ButtonLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The palette is passed in so that a binding follows Theme.current.
    Q_INVOKABLE vesh::kit::ButtonLook look(int kind, const vesh::kit::ThemePalette &palette,
                                           const QColor &color, bool destructive, bool filled,
                                           bool hovering, bool pressed, bool enabled) const;
    Q_INVOKABLE bool hoverAfter(int kind, bool inside, bool enabled) const
    {
        return hoverAfterPointer(ButtonKind::Value(kind), inside, enabled);
    }
    Q_INVOKABLE double width(int kind, double labelWidth, double height) const
    {
        return capsuleWidth(ButtonKind::Value(kind), labelWidth, height);
    }
};

} // namespace vesh::kit

/*
 * Works out a button's fill, label, border, scale and opacity from its kind and pointer state,
 * along with its hover rule, capsule width and rounded hit test. buttonLook is a pure function of
 * its input, the palette, and the card and red colours. ButtonLooks reads card and red from the
 * Theme singleton on each call and casts QML's int kind to a ButtonKind value.
 */
#include "app/kit/button_look.h"

#include "app/kit/theme.h"

#include <algorithm>

namespace vesh::kit {

ButtonLook buttonLook(const ButtonInput &in, const ThemePalette &p, const QColor &card,
                      const QColor &red)
{
    const QColor clear(Qt::transparent);
    ButtonLook l;
    switch (in.kind) {
    case ButtonKind::Primary:
        l.fill = in.color;
        if (in.hovering)
            l.fill.setAlphaF(l.fill.alphaF() * 0.85);
        l.label = QColor(Qt::white);
        l.border = clear;
        // Pressing shrinks the button: primary and soft to 0.97, circle to 0.93, icon to 0.92.
        l.scale = in.pressed ? 0.97 : 1;
        l.opacity = in.enabled ? 1 : 0.35;
        break;
    case ButtonKind::Soft:
        l.fill = in.hovering ? p.well : card;
        l.label = in.destructive ? red : p.ink;
        l.border = p.line;
        l.scale = in.pressed ? 0.97 : 1;
        l.opacity = in.enabled ? 1 : 0.4;
        break;
    case ButtonKind::Circle:
        // Hover takes precedence over filled: a hovered circle shows the well colour whether it is
        // filled or not.
        l.fill = in.hovering ? p.well : in.filled ? card : clear;
        l.label = p.ink;
        l.border = in.filled ? p.line : clear;
        l.scale = in.pressed ? 0.93 : 1;
        l.opacity = in.enabled ? 1 : 0.4;
        break;
    case ButtonKind::Icon:
        l.fill = in.hovering ? p.well : clear;
        l.label = in.hovering ? p.ink : p.muted;
        l.border = clear;
        l.scale = in.pressed ? 0.92 : 1;
        l.opacity = 1; // the icon button has no disabled look
        break;
    }
    return l;
}

bool hoverAfterPointer(ButtonKind::Value kind, bool inside, bool enabled)
{
    return kind == ButtonKind::Icon ? inside : inside && enabled;
}

bool RoundMask::contains(const QPointF &p) const
{
    if (p.x() < 0 || p.y() < 0 || p.x() > width_ || p.y() > height_)
        return false;
    // The radius is capped at half the shorter side, so radius 100 on a 40×20 area becomes 10 and
    // makes a capsule.
    const double r = std::min({radius_, width_ / 2, height_ / 2});
    // Distance from the nearest point of the inner rectangle the corners round.
    const double cx = std::clamp(p.x(), r, width_ - r);
    const double cy = std::clamp(p.y(), r, height_ - r);
    const double dx = p.x() - cx, dy = p.y() - cy;
    // For example, on a 20×20 area with radius 10, the point (1,1) clamps to (10,10), giving dx =
    // dy = -9; 81 + 81 = 162 > 100, so the corner lies outside.
    return dx * dx + dy * dy <= r * r;
}

double capsuleWidth(ButtonKind::Value kind, double labelWidth, double height)
{
    // The padding equals the height, or 0.88 of it for soft: a 50-wide label at height 30 gives
    // 80, or 76.4 for soft.
    return labelWidth + (kind == ButtonKind::Soft ? 0.88 * height : height);
}

ButtonLook ButtonLooks::look(int kind, const ThemePalette &palette, const QColor &color,
                             bool destructive, bool filled, bool hovering, bool pressed,
                             bool enabled) const
{
    const Theme *theme = Theme::instance();
    return buttonLook({ButtonKind::Value(kind), color, destructive, filled, hovering, pressed,
                       enabled},
                      palette, theme->card, theme->red);
}

} // namespace vesh::kit

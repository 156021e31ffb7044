/*
 * Decides text, colours and sizes for the kit's small views: pills, tags, key caps, deltas and
 * icon squares, plus initials and ring fractions. Each free function takes its inputs and a
 * palette and returns a plain struct. The Looks singleton turns QML values into those inputs,
 * calls the matching function and hands the struct back as a QVariantMap. Some colours come from
 * the palette passed in and others straight from Theme::instance(), which is dereferenced, so the
 * theme must exist before any look is asked for.
 */
#include "app/kit/looks.h"

#include "app/kit/format.h"
#include "app/kit/theme.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vesh::kit {

namespace {

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

const QColor white(255, 255, 255);

} // namespace

TextLook pillLook(std::optional<SessionStatus> status, const ThemePalette &p) {
    const Theme &t = *Theme::instance();
    // No status is drawn the same as done.
    switch (status.value_or(SessionStatus::done)) {
    case SessionStatus::working: return {QStringLiteral("Working"), p.green, t.greenSoft};
    case SessionStatus::needsYou: return {QStringLiteral("Needs you"), t.orange, t.orangeSoft};
    case SessionStatus::failed: return {QStringLiteral("Stopped"), t.red, t.redSoft};
    case SessionStatus::done: break;
    }
    return {QStringLiteral("Done"), p.faint, p.well};
}

TextLook tagLook(std::optional<QColor> color, bool dark, const ThemePalette &p) {
    // On dark, a tag's background is 14% white whatever its text colour.
    const QColor background = dark ? withOpacity(white, 0.14) : p.well;
    if (color) return {{}, *color, background};
    return {{}, dark ? withOpacity(white, 0.78) : p.muted, background};
}

TextLook kbdLook(bool dark, const ThemePalette &p) {
    if (dark) return {{}, withOpacity(white, 0.7), withOpacity(white, 0.14)};
    return {{}, p.faint, withOpacity(p.track, 0.8)};
}

DeltaLook deltaLook(double value, const QString &suffix, bool invert, int decimals,
                    const ThemePalette &p) {
    const bool rising = value >= 0;
    // Green when the move is under 0.05 either way, or when it goes the good direction (up unless
    // invert is set). So -3 with invert is green, -3 without is red, and -0.02 is green either
    // way.
    const bool green = std::abs(value) < 0.05 || rising != invert;
    // The text drops the sign, since the arrow carries it: -3.456 with 1 decimal and suffix "%"
    // reads "3.5%".
    return {green ? p.green : Theme::instance()->red,
            rising ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"),
            format::fixed(std::abs(value), decimals) + suffix};
}

IconSquareLook iconSquareLook(IconStyle style, double size, const ThemePalette &p) {
    switch (style) {
    // Radius is 27% of the size, so a 40 square rounds by 10.8; circle uses half the size, which
    // makes a full circle.
    case IconStyle::solid: return {white, p.ink, size * 0.27};
    case IconStyle::onDark: return {p.ink, withOpacity(white, 0.9), size * 0.27};
    case IconStyle::circle: return {p.ink, p.well, size * 0.5};
    case IconStyle::soft: break;
    }
    return {p.ink, p.well, size * 0.27};
}

QString initials(const QString &name) {
    QString out;
    int taken = 0;
    // Splits on hyphen, space, underscore and dot, skipping empty pieces, and takes the first
    // grapheme of each of the first two. So "mary-ann smith" gives "MA".
    for (const QString &piece : name.split(QRegularExpression(QStringLiteral("[- _.]")),
                                           Qt::SkipEmptyParts)) {
        if (taken == 2) break;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
        const qsizetype end = graphemes.toNextBoundary();
        // When no boundary is found, the whole piece is used.
        out += piece.left(end > 0 ? end : piece.size()).toUpper();
        ++taken;
    }
    return out.isEmpty() ? QStringLiteral("·") : out;
}

double ringFraction(double f) {
    // !(f > 0) catches NaN as well as zero and negatives.
    if (!(f > 0)) return 0;
    return f > 1 ? 1 : f;
}

namespace {

QVariantMap toMap(const TextLook &l) {
    return {{QStringLiteral("text"), l.text},
            {QStringLiteral("textColor"), l.textColor},
            {QStringLiteral("background"), l.background}};
}

} // namespace

QVariantMap Looks::pill(const QVariant &status, const ThemePalette &p) const {
    std::optional<SessionStatus> s;
    bool ok = false;
    const int v = status.toInt(&ok);
    // Only 0 to 3 map to a status. Anything else, an undefined value or a non-number included,
    // stays none and is drawn as done.
    if (ok && status.isValid() && v >= 0 && v <= 3) s = SessionStatus(v);
    return toMap(pillLook(s, p));
}

QVariantMap Looks::tag(const QVariant &color, bool dark, const ThemePalette &p) const {
    std::optional<QColor> c;
    // An unset or null value, or one that converts to no valid QColor, means no colour, so the tag
    // falls back to its default text colour.
    if (color.isValid() && !color.isNull()) {
        const QColor qc = color.value<QColor>();
        if (qc.isValid()) c = qc;
    }
    return toMap(tagLook(c, dark, p));
}

QVariantMap Looks::kbd(bool dark, const ThemePalette &p) const { return toMap(kbdLook(dark, p)); }

QVariantMap Looks::delta(double value, const QString &suffix, bool invert, int decimals,
                               const ThemePalette &p) const {
    const DeltaLook l = deltaLook(value, suffix, invert, decimals, p);
    return {{QStringLiteral("color"), l.color},
            {QStringLiteral("symbol"), l.symbol},
            {QStringLiteral("text"), l.text}};
}

QVariantMap Looks::iconSquare(const QString &style, double size, const ThemePalette &p) const {
    // Any name other than the three listed, "soft" included, gives the soft style.
    IconStyle s = IconStyle::soft;
    if (style == u"solid") s = IconStyle::solid;
    else if (style == u"onDark") s = IconStyle::onDark;
    else if (style == u"circle") s = IconStyle::circle;
    const IconSquareLook l = iconSquareLook(s, size, p);
    return {{QStringLiteral("symbolColor"), l.symbolColor},
            {QStringLiteral("background"), l.background},
            {QStringLiteral("radius"), l.radius}};
}

} // namespace vesh::kit

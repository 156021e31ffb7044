// The rules behind the small shared views: what each shows, in which
// colours, for its inputs. The QML views only bind to these.
#pragma once

#include "app/kit/theme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::kit {


// A session's status, in the engine's order.
enum class SessionStatus { working, needsYou, failed, done };

struct TextLook {
    QString text;
    QColor textColor;
    QColor background;
    bool operator==(const TextLook &) const = default;
};

TextLook pillLook(std::optional<SessionStatus> status, const ThemePalette &p);
TextLook tagLook(std::optional<QColor> color, bool dark, const ThemePalette &p);
TextLook kbdLook(bool dark, const ThemePalette &p);

struct DeltaLook {
    QColor color;
    QString symbol; // "arrow.up" or "arrow.down"
    QString text;
    bool operator==(const DeltaLook &) const = default;
};
DeltaLook deltaLook(double value, const QString &suffix, bool invert, int decimals,
                    const ThemePalette &p);

enum class IconStyle { solid, soft, onDark, circle };
struct IconSquareLook {
    QColor symbolColor;
    QColor background;
    double radius = 0;
};
IconSquareLook iconSquareLook(IconStyle style, double size, const ThemePalette &p);

// Up to two initials, by user-perceived character; "·" when there are none.
QString initials(const QString &name);

// The drawn share of a progress ring: 0 to 1, NaN as 0.
double ringFraction(double fraction);

// The same rules for QML; views pass Theme.current so they redraw when it
// changes. Statuses are the engine's
// order (0 working, 1 needs you, 2 failed, 3 done); anything else is none.
class Looks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap pill(const QVariant &status, const vesh::kit::ThemePalette &p) const;
    Q_INVOKABLE QVariantMap tag(const QVariant &color, bool dark, const vesh::kit::ThemePalette &p) const;
    Q_INVOKABLE QVariantMap kbd(bool dark, const vesh::kit::ThemePalette &p) const;
    Q_INVOKABLE QVariantMap delta(double value, const QString &suffix, bool invert, int decimals,
                                  const vesh::kit::ThemePalette &p) const;
    Q_INVOKABLE QVariantMap iconSquare(const QString &style, double size,
                                       const vesh::kit::ThemePalette &p) const;
    Q_INVOKABLE QString initials(const QString &name) const { return kit::initials(name); }
    Q_INVOKABLE double ringFraction(double f) const { return kit::ringFraction(f); }
};

} // namespace vesh::kit

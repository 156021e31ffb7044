// The coding agents' brands: names, colours and the mark each draws.
#pragma once

#include "app/kit/theme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace vesh::kit {

enum class AgentBrand { claude, codex, gemini, cursor, opencode, other };

inline constexpr std::array<AgentBrand, 6> allBrands{AgentBrand::claude, AgentBrand::codex,
                                                     AgentBrand::gemini, AgentBrand::cursor,
                                                     AgentBrand::opencode, AgentBrand::other};

QString brandRawValue(AgentBrand b);
std::optional<AgentBrand> brandFromRawValue(QStringView raw); // exactly the six raw values
AgentBrand brandFromName(QStringView agentName);              // by prefix, case-insensitive
QString brandDisplayName(AgentBrand b);
std::optional<QColor> brandColor(AgentBrand b);

// How a brand's mark is drawn: the tile (transparent for none), an inner
// border, and the logo: an asset tinted with one colour or a top-to-bottom
// gradient, an asset in its own colours, or a system symbol.
struct MarkLook {
    QColor tile;
    bool border = false;   // black at 0.08, 0.5 wide, inside the tile
    QString asset;         // empty when the logo is a symbol
    QString symbol;
    double scale = 1;      // of the mark's size, the logo's square
    QColor logoColor;      // invalid: the asset's own colours
    QColor gradientBottom; // valid: logoColor is the gradient's top
    double radiusFactor = 0.26;
};
MarkLook markLook(AgentBrand b, const ThemePalette &p);

// For QML: brands travel as their raw values.
class Brands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString fromName(const QString &agentName) const;
    Q_INVOKABLE QString displayName(const QString &raw) const;
    // The brand colour, or an invalid colour when the brand has none.
    Q_INVOKABLE QColor color(const QString &raw) const;
    Q_INVOKABLE QVariantMap mark(const QString &raw, const vesh::kit::ThemePalette &p) const;
};

} // namespace vesh::kit

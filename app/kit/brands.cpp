/*
 * Maps agent brands to raw strings, display names, colours and mark looks, and gives them to QML
 * by raw value. The raw value is the key: brandFromRawValue scans allBrands and compares against
 * brandRawValue. The Brands methods parse a raw string, fall back to other when nothing matches,
 * then call the matching free function. Brand colours and claude's tile come from the Theme
 * singleton.
 */
#include "app/kit/brands.h"

#include "app/kit/theme.h"

namespace vesh::kit {

QString brandRawValue(AgentBrand b) {
    switch (b) {
    case AgentBrand::claude: return QStringLiteral("claude");
    case AgentBrand::codex: return QStringLiteral("codex");
    case AgentBrand::gemini: return QStringLiteral("gemini");
    case AgentBrand::cursor: return QStringLiteral("cursor");
    case AgentBrand::opencode: return QStringLiteral("opencode");
    // other falls out of the switch into the shared return below, which also covers an enum value
    // outside the six.
    case AgentBrand::other: break;
    }
    return QStringLiteral("other");
}

std::optional<AgentBrand> brandFromRawValue(QStringView raw) {
    // An exact, case-sensitive match, so "Claude" gives nullopt.
    for (AgentBrand b : allBrands)
        if (raw == brandRawValue(b)) return b;
    return std::nullopt;
}

AgentBrand brandFromName(QStringView agentName) {
    // The name is matched by prefix after lower-casing, in allBrands order: "Claude Code" gives
    // claude, while "my-codex" gives other because it does not start with a brand.
    const QString lower = agentName.toString().toLower();
    for (AgentBrand b : allBrands)
        if (b != AgentBrand::other && lower.startsWith(brandRawValue(b))) return b;
    return AgentBrand::other;
}

QString brandDisplayName(AgentBrand b) {
    switch (b) {
    case AgentBrand::claude: return QStringLiteral("Claude");
    case AgentBrand::codex: return QStringLiteral("Codex");
    case AgentBrand::gemini: return QStringLiteral("Gemini");
    case AgentBrand::cursor: return QStringLiteral("Cursor");
    case AgentBrand::opencode: return QStringLiteral("OpenCode");
    case AgentBrand::other: break;
    }
    return QStringLiteral("Agent");
}

std::optional<QColor> brandColor(AgentBrand b) {
    // The Theme singleton must exist before any brand colour is asked for, as its instance is
    // dereferenced directly.
    const Theme &t = *Theme::instance();
    switch (b) {
    case AgentBrand::claude: return t.claude;
    case AgentBrand::codex: return t.codex;
    case AgentBrand::gemini: return t.gemini;
    // cursor, opencode and other have no brand colour.
    default: return std::nullopt;
    }
}

// Each case sets only what its brand needs, and the rest keep MarkLook's defaults. For example,
// radiusFactor stays 0.26 for every brand, and gemini's logoColor stays invalid, so its asset
// keeps its own colours.
MarkLook markLook(AgentBrand b, const ThemePalette &p) {
    const QColor white(255, 255, 255);
    MarkLook m;
    switch (b) {
    case AgentBrand::claude:
        m.tile = Theme::instance()->claude;
        m.asset = QStringLiteral("ClaudeMark");
        m.scale = 0.66;
        m.logoColor = white;
        break;
    case AgentBrand::codex:
        m.tile = white;
        m.border = true;
        m.asset = QStringLiteral("CodexMark");
        m.scale = 0.68;
        m.logoColor = QColor(138, 161, 255);
        // A valid gradientBottom makes codex's logo a gradient running from logoColor at the top
        // to this colour.
        m.gradientBottom = QColor(59, 85, 240);
        break;
    case AgentBrand::gemini:
        // A transparent tile with scale 1 means gemini's asset is drawn alone, filling the mark.
        m.tile = Qt::transparent;
        m.asset = QStringLiteral("GeminiCLIMark");
        m.scale = 1;
        break;
    case AgentBrand::cursor:
        m.tile = p.ink;
        m.asset = QStringLiteral("CursorMark");
        m.scale = 0.62;
        m.logoColor = white;
        break;
    case AgentBrand::opencode:
        m.tile = QColor(19, 16, 16);
        m.asset = QStringLiteral("OpenCodeMark");
        m.scale = 0.6;
        m.logoColor = white;
        break;
    case AgentBrand::other:
        // Unknown brands show a system symbol on the palette's well colour instead of an asset.
        m.tile = p.well;
        m.symbol = QStringLiteral("terminal");
        m.scale = 0.48;
        m.logoColor = p.muted;
        break;
    }
    return m;
}

QVariantMap Brands::mark(const QString &raw, const ThemePalette &p) const {
    // Unknown raw strings fall back to other's look, so QML always receives a map with all eight
    // keys.
    const MarkLook m = markLook(brandFromRawValue(raw).value_or(AgentBrand::other), p);
    return {{QStringLiteral("tile"), m.tile},
            {QStringLiteral("border"), m.border},
            {QStringLiteral("asset"), m.asset},
            {QStringLiteral("symbol"), m.symbol},
            {QStringLiteral("scale"), m.scale},
            {QStringLiteral("logoColor"), m.logoColor},
            {QStringLiteral("gradientBottom"), m.gradientBottom},
            {QStringLiteral("radiusFactor"), m.radiusFactor}};
}

QString Brands::fromName(const QString &agentName) const {
    return brandRawValue(brandFromName(agentName));
}

QString Brands::displayName(const QString &raw) const {
    return brandDisplayName(brandFromRawValue(raw).value_or(AgentBrand::other));
}

QColor Brands::color(const QString &raw) const {
    // Two fallbacks: an unknown raw value becomes other, and a brand without a colour gives an
    // invalid QColor.
    return brandColor(brandFromRawValue(raw).value_or(AgentBrand::other)).value_or(QColor());
}

} // namespace vesh::kit

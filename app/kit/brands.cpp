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
    case AgentBrand::other: break;
    }
    return QStringLiteral("other");
}

std::optional<AgentBrand> brandFromRawValue(QStringView raw) {
    for (AgentBrand b : allBrands)
        if (raw == brandRawValue(b)) return b;
    return std::nullopt;
}

AgentBrand brandFromName(QStringView agentName) {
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
    const Theme &t = *Theme::instance();
    switch (b) {
    case AgentBrand::claude: return t.claude;
    case AgentBrand::codex: return t.codex;
    case AgentBrand::gemini: return t.gemini;
    default: return std::nullopt;
    }
}

QString Brands::fromName(const QString &agentName) const {
    return brandRawValue(brandFromName(agentName));
}

QString Brands::displayName(const QString &raw) const {
    return brandDisplayName(brandFromRawValue(raw).value_or(AgentBrand::other));
}

QColor Brands::color(const QString &raw) const {
    return brandColor(brandFromRawValue(raw).value_or(AgentBrand::other)).value_or(QColor());
}

} // namespace vesh::kit

// The coding agents' brands: names, colours and the mark each draws.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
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
};

} // namespace vesh::kit

// The notch's small enumerations: its tabs and the strip's status mark. Views
// name them as Notch.Sessions, Notch.Attention, ...
#pragma once

#include "app/kit/cat_mood.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::notch {
Q_NAMESPACE
QML_NAMED_ELEMENT(Notch)

// The card's pages, in the tab bar's order.
enum class NotchTab { Sessions, Usage, Servers, Routes, Voice };
Q_ENUM_NS(NotchTab)

using kit::CatMood;

// What the collapsed strip shows at its right end.
enum class StatusMark { None, Attention, Waveform, Muted };
Q_ENUM_NS(StatusMark)

inline constexpr NotchTab kAllTabs[] = {NotchTab::Sessions, NotchTab::Usage, NotchTab::Servers, NotchTab::Routes,
                                        NotchTab::Voice};

inline QString rawValue(NotchTab tab) {
  switch (tab) {
    case NotchTab::Sessions: return QStringLiteral("sessions");
    case NotchTab::Usage: return QStringLiteral("usage");
    case NotchTab::Servers: return QStringLiteral("servers");
    case NotchTab::Routes: return QStringLiteral("routes");
    case NotchTab::Voice: return QStringLiteral("voice");
  }
  return {};
}

inline std::optional<NotchTab> notchTabFromRaw(const QString& raw) {
  for (NotchTab tab : kAllTabs)
    if (rawValue(tab) == raw) return tab;
  return std::nullopt;
}

}  // namespace vesh::notch

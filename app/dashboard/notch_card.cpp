#include "app/dashboard/notch_card.h"

#include "app/platform/hot_keys.h"

namespace vesh::dashboard {

QList<NotchShortcut> notchShortcuts() {
  return {{QStringLiteral("Ctrl+Alt+Y"), QStringLiteral("Allow")},
          {QStringLiteral("Shift+Ctrl+Alt+Y"), QStringLiteral("Always")},
          {QStringLiteral("Ctrl+Alt+N"), QStringLiteral("Deny")}};
}

QVariantList NotchCardRules::shortcuts() const {
  QVariantList list;
  for (const NotchShortcut& s : notchShortcuts())
    list.append(QVariantMap{{QStringLiteral("keys"), s.keys}, {QStringLiteral("label"), s.label}});
  return list;
}

bool NotchCardRules::hotKeysAvailable() const {
  static const bool available = platform::ApprovalHotKeys().available();
  return available;
}

QString NotchCardRules::showMeTip(bool notchEnabled) const {
  return notchEnabled ? QStringLiteral("Opens the notch for a few seconds")
                      : QStringLiteral("Turn the notch on in Settings");
}

}  // namespace vesh::dashboard

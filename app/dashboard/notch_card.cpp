/*
 * Gives QML the three approval answers (allow, always allow, deny) with their key caps from
 * platform::approvalKeyCaps, joined with '+'.
 */
#include "app/dashboard/notch_card.h"

#include "app/platform/hot_keys.h"

namespace vesh::dashboard {

namespace {

QString answerKeysText(platform::ApprovalHotKeys::Key key) { return platform::approvalKeyCaps(key).join(u'+'); }

}  // namespace

QList<NotchShortcut> notchShortcuts() {
  using Key = platform::ApprovalHotKeys::Key;
  return {{answerKeysText(Key::Allow), QStringLiteral("Allow")},
          {answerKeysText(Key::AlwaysAllow), QStringLiteral("Always")},
          {answerKeysText(Key::Deny), QStringLiteral("Deny")}};
}

// Each entry is a map with "keys" and "label", in the order Allow, Always, Deny.
QVariantList NotchCardRules::shortcuts() const {
  QVariantList list;
  for (const NotchShortcut& s : notchShortcuts())
    list.append(QVariantMap{{QStringLiteral("keys"), s.keys}, {QStringLiteral("label"), s.label}});
  return list;
}

QString NotchCardRules::allowKeys() const { return answerKeysText(platform::ApprovalHotKeys::Key::Allow); }
QString NotchCardRules::denyKeys() const { return answerKeysText(platform::ApprovalHotKeys::Key::Deny); }

bool NotchCardRules::hotKeysAvailable() const {
  // Probed once per process on the first call; every later call and every instance returns that
  // cached answer.
  static const bool available = platform::ApprovalHotKeys().available();
  return available;
}

QString NotchCardRules::showMeTip(bool notchEnabled) const {
  return notchEnabled ? QStringLiteral("Opens the notch for a few seconds")
                      : QStringLiteral("Turn the notch on in Settings");
}

}  // namespace vesh::dashboard

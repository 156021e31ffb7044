// The tray icon's menu: which lines it has for an account, a plan and the
// muted and notch settings (a plain list, worked out afresh each time the menu
// opens), and the QMenu built from that list.
#pragma once

#include "app/model/records.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace vesh::shell {

enum class MenuCommand {
  None,  // text lines and separators
  OpenDashboard,
  SignIn,
  OpenPricing,
  CheckForUpdates,
  Mute,
  HideNotch,
  Settings,
  Quit,
};

struct MenuItem {
  enum class Kind { Button, Text, Toggle, Separator };
  Kind kind = Kind::Separator;
  QString text;  // as shown, outside text already kept from turning into mnemonics
  MenuCommand command = MenuCommand::None;
  bool checked = false;  // toggles only
  QKeySequence shortcut;
  // Text lines are read-only; buttons and toggles can always be chosen.
  bool enabled() const { return kind == Kind::Button || kind == Kind::Toggle; }
  bool operator==(const MenuItem&) const = default;
};

// What the menu shows is worked out from these alone.
struct MenuState {
  std::optional<app::Account> account;
  bool muted = false;
  bool notchEnabled = true;
  QString version;  // the application's version; may be empty
};

// "&" doubled, so a menu shows it instead of underlining the next letter.
QString menuText(const QString& outside);

QList<MenuItem> trayMenuItems(const MenuState& state);

// Empties the menu and fills it with the items; choosing one calls run with
// its command and, for toggles, the new checked state.
void fillMenu(QMenu& menu, const QList<MenuItem>& items, const std::function<void(MenuCommand, bool)>& run);

}  // namespace vesh::shell

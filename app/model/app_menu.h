// The application's menu, as the tray icon shows it and, where no tray does,
// the dashboard: which items it has for an account, a plan and the muted and
// notch settings (a plain list), and the list model both read, which follows
// the application model. What an item does is left to whoever listens.
#pragma once

#include "app/model/records.h"

#include <QAbstractListModel>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace vesh::app {

class AppModel;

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
  QString text;  // as shown; outside text already made inert and kept on one line
  MenuCommand command = MenuCommand::None;
  bool checked = false;  // toggles only
  QKeySequence shortcut;
  // Text lines are read-only; buttons and toggles can always be chosen.
  bool enabled() const { return kind == Kind::Button || kind == Kind::Toggle; }
  bool operator==(const MenuItem&) const = default;
};

// What the menu shows is worked out from these alone.
struct MenuState {
  std::optional<Account> account;
  bool muted = false;
  bool notchEnabled = true;
  QString version;  // the application's version; may be empty
};

QList<MenuItem> menuItems(const MenuState& state);

// The tray icon's symbol: "speaker.slash" when muted, else
// "exclamationmark.bubble.fill" when sessions need the user, else "waveform".
QString menuBarSymbol(bool muted, bool needsAttention);

// The menu's items for the model as it is, one row each; roles kind ("button",
// "text", "toggle", "separator"), text, shortcut (as shown), checked, enabled.
class AppMenu : public QAbstractListModel {
  Q_OBJECT
  // Set where no tray icon shows the menu (no tray host, or the icon turned
  // off): the dashboard offers it then.
  Q_PROPERTY(bool inWindow READ inWindow NOTIFY inWindowChanged)
  Q_PROPERTY(QString symbol READ symbol NOTIFY symbolChanged)

 public:
  enum Role { KindRole = Qt::UserRole + 1, TextRole, ShortcutRole, CheckedRole, EnabledRole };

  explicit AppMenu(AppModel& model);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<MenuItem>& items() const { return items_; }
  bool inWindow() const { return inWindow_; }
  void setInWindow(bool inWindow);
  QString symbol() const { return symbol_; }

  // The row's item chosen: buttons report their command, toggles their new
  // state, on a later turn of the event loop; text lines and separators do
  // nothing.
  Q_INVOKABLE void trigger(int row);

 signals:
  void triggered(vesh::app::MenuCommand command, bool checked);
  void inWindowChanged();
  void symbolChanged();

 private:
  void refresh();
  void refreshSymbol();

  AppModel& model_;
  QList<MenuItem> items_;
  bool inWindow_ = false;
  QString symbol_;
};

}  // namespace vesh::app

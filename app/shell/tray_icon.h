// The tray icon: shown while the setting is on, its symbol following the
// model; a click opens the dashboard. Its menu is rebuilt from the model's
// menu items each time it opens. Wherever the icon is not shown (no tray host
// takes it, or the setting is off), the model's menu is offered in the
// dashboard instead.
#pragma once

#include "app/platform/tray_watch.h"
#include "app/shell/tray_menu.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

namespace vesh::app {
class AppModel;
}

namespace vesh::shell {

using app::menuBarSymbol;
// The picture of a symbol as a tray icon (a light glyph that reads on dark and
// light panels).
QIcon trayIcon(const QString& symbol);

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // run carries out what the menu's items (and a click on the icon) ask for.
  using Run = std::function<void(MenuCommand, bool checked)>;
  TrayIcon(app::AppModel& model, Run run, QObject* parent = nullptr);

  QString symbol() const { return symbol_; }
  QIcon icon() const { return tray_.icon(); }
  bool isShown() const { return tray_.isVisible(); }
  QMenu* menu() { return &menu_; }
  // Whether a tray host is there to take the icon, as last seen.
  bool hostPresent() const { return hostPresent_.value_or(false); }

 signals:
  void symbolChanged();
  void hostPresentChanged();

 private:
  void update();
  void rebuildMenu();
  void checkHost();
  void placeMenu();

  app::AppModel& model_;
  Run run_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QString symbol_;
  platform::TrayWatch hostWatch_;
  std::optional<bool> hostPresent_;
};

}  // namespace vesh::shell

// The tray icon: shown while the setting is on, its symbol following the
// model; a click opens the dashboard. Its menu is rebuilt from the model each
// time it opens.
#pragma once

#include "app/shell/tray_menu.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

namespace vesh::app {
class AppModel;
}

namespace vesh::shell {

// The symbol's name: "speaker.slash" when muted, else
// "exclamationmark.bubble.fill" when sessions need the user, else "waveform".
QString menuBarSymbol(bool muted, bool needsAttention);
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
  // What the menu shows for the model as it is now.
  MenuState menuState() const;

 signals:
  void symbolChanged();

 private:
  void update();
  void rebuildMenu();

  app::AppModel& model_;
  Run run_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QString symbol_;
};

}  // namespace vesh::shell

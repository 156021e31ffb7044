// The tray icon: shown while the setting is on, its symbol following the
// model; a click opens the dashboard. The menu is a placeholder until the
// tray-menu work lands.
#pragma once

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
  TrayIcon(app::AppModel& model, std::function<void()> showDashboard, QObject* parent = nullptr);

  QString symbol() const { return symbol_; }
  bool isShown() const { return tray_.isVisible(); }

 signals:
  void symbolChanged();

 private:
  void update();

  app::AppModel& model_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QString symbol_;
};

}  // namespace vesh::shell

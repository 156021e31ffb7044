// What the application does around its model: the dashboard window, the tray
// icon, URLs and reopen requests from later starts, and the work that follows
// once the event loop runs.
#pragma once

#include "app/model/choices.h"
#include "app/shell/tray_icon.h"

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

namespace vesh::app {
class AppModel;
}

namespace vesh::shell {

class Shell : public QObject {
  Q_OBJECT
 public:
  explicit Shell(app::AppModel& model, QObject* parent = nullptr);
  ~Shell() override;

  // Builds the dashboard window (shown at once) and the tray icon, registers
  // the veshagent: handler, handles the URLs of this start's own arguments,
  // and schedules finishLaunching for when the event loop runs.
  void start(const QStringList& ownArguments);

  // Shows the dashboard window and brings it forward.
  void showDashboard();
  // What a tray menu item or its shortcut in the dashboard asks for; checked
  // is a toggle's new state.
  void run(MenuCommand command, bool checked = false);
  // A later start's arguments: its veshagent: URLs go to the model; a start
  // without any is a reopen request.
  void openArguments(const QStringList& arguments);

  QQuickWindow* dashboard() const { return dashboard_; }
  TrayIcon* tray() const { return tray_.get(); }

 signals:
  void launched();
  // "Check for Updates…", with the service's base URL as it is at the click.
  // The update check answers it.
  void updateCheckRequested(const QString& apiBaseURL);
  // The dashboard window's first frame is on the screen.
  void dashboardDrawn();

 private slots:
  // The dashboard window's shortcuts.
  void openDashboardFromWindow() { run(MenuCommand::OpenDashboard); }
  void settingsFromWindow() { run(MenuCommand::Settings); }
  void quitFromWindow() { run(MenuCommand::Quit); }

 private:
  void finishLaunching();
  // The notch panel's controller, created and started once (shell_notch.cpp);
  // later calls do nothing.
  void startNotchController();
  // The update check: the tray's request, and the what's-new window after an
  // update (shell_updates.cpp).
  void showWhatsNewIfUpdated();
  // The settings page on the pane, in the dashboard brought forward.
  void showSettingsPane(app::SettingsPane pane);

  app::AppModel& model_;
  QQmlApplicationEngine engine_;
  QPointer<QQuickWindow> dashboard_;
  bool dashboardDrawn_ = false;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<QObject> notch_;
  std::unique_ptr<QObject> updates_;
};

}  // namespace vesh::shell

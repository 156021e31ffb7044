// The update check the tray asks for, the what's-new window after an update,
// and the one update window they show.
#pragma once

#include "app/model/preferences.h"
#include "app/updates/release.h"
#include "app/updates/update_checker.h"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickWindow>

namespace vesh::updates {

class UpdatePrompt;

class Updates : public QObject {
  Q_OBJECT
 public:
  // The engine must import the application's modules (Vesh.Kit, Vesh.Notch,
  // Vesh.Updates) and have the kit's image providers.
  explicit Updates(QQmlEngine& engine, AppVersion app = AppVersion::running(), QObject* parent = nullptr);
  ~Updates() override;

  // Asks the service under the base URL for its latest release and shows the
  // answer when it comes; an address the check may not ask shows "failed" at
  // once.
  void check(const QString& apiBaseURL);
  // Records this launch's build and version, then shows what's new when the
  // build grew since the previous launch.
  void showWhatsNewIfUpdated(app::Preferences& preferences);
  // Replaces the window on screen, if any, with a new one.
  void show(const Prompt& prompt);
  // Closes the window.
  void dismiss();
  // "Download update": opens the address in the browser and closes the
  // window, or, when the address may not be opened or the browser cannot be
  // started, says why in the window and keeps it.
  void download(const QString& url);

  QQuickWindow* window() const { return window_; }
  UpdateChecker& checker() { return checker_; }

 signals:
  // After show(), and when the window closes.
  void windowChanged();

 private:
  void closeWindow();

  AppVersion app_;
  UpdateChecker checker_;
  QQmlComponent component_;
  QPointer<QQuickWindow> window_;
  QPointer<UpdatePrompt> card_;  // the window's
};

}  // namespace vesh::updates

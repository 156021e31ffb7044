// Owns the notch panel and wires its state machine to the application: the
// model's settings, ticks and requests, the primary screen, the pointer, the
// window's hover and the approval keys.
#pragma once

#include "app/model/choices.h"
#include "app/notch/notch_machine.h"
#include "app/notch/notch_scheduler.h"
#include "app/notch/notch_state.h"
#include "app/platform/hot_keys.h"
#include "app/platform/pointer_motion.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QScreen;

namespace vesh::app {
class AppModel;
}

namespace vesh::notch {

class NotchWindow;

class NotchController : public QObject, private NotchEffects {
  Q_OBJECT
  Q_PROPERTY(vesh::notch::NotchState* state READ state CONSTANT)

 public:
  // The view is made in engine, which must outlive the controller.
  NotchController(app::AppModel& model, QQmlEngine& engine, QObject* parent = nullptr);
  ~NotchController() override;

  // Follows the model from now on and shows the panel when the setting is on.
  void start();

  NotchState* state() { return &state_; }
  // The panel's window; none before the first sync with the notch on.
  NotchWindow* window() const;

  Q_INVOKABLE void expand();
  Q_INVOKABLE void collapse();
  // page: a vesh::app::DashboardPage; out of range (or none) keeps the page.
  Q_INVOKABLE void openDashboard(int page);
  Q_INVOKABLE void openDashboard();

 signals:
  // The dashboard window should come forward.
  void dashboardRequested();

 private:
  void requestSync();
  void followScreen(QScreen* screen);
  void updatePointerPolling();
  void makeWindow();

  // NotchEffects
  NotchInputs inputs() const override;
  void showPanel() override;
  void hidePanel() override;
  void layout() override;
  void holdKeys(bool held) override;
  void refreshServers() override;
  void updateGaze() override;
  void answer(Key key) override;
  void setDashboardPage(app::DashboardPage page) override;
  void showDashboard() override;

  app::AppModel& model_;
  QQmlEngine& engine_;
  NotchState state_;
  LoopScheduler scheduler_;
  NotchMachine machine_;
  platform::ApprovalHotKeys hotKeys_;
  bool keysHeld_ = false;
  std::unique_ptr<NotchWindow> window_;
  QPointer<QQuickItem> view_;
  QPointer<QScreen> screen_;
  QPointF catPoint_;
  static constexpr int kPointerPollMs = 33;
  static constexpr int kStillPointerPollMs = 250;
  static constexpr int kStillPolls = 30;  // a second at the fast rate
  platform::PointerMotion motion_;
  QTimer pointer_;
  bool pointerWatched_ = false;  // the strip is shown and the card closed
  QPoint lastPointer_;
  int stillPolls_ = 0;
  bool syncQueued_ = false;
};

}  // namespace vesh::notch

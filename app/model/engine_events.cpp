#include "app/model/engine_events.h"

#include "app/model/app_model.h"

#include <QCoreApplication>

#include <utility>

namespace vesh::app {

EngineEvents::EngineEvents() {
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [closed = closed_] { closed->store(true); });
}

void EngineEvents::attach(AppModel* model) {
  std::lock_guard lock(mutex_);
  model_ = model;
}

// Runs on an engine thread: copy out the model's weak pointer and queue the
// delivery on the application object, which lives on the main thread.
template <typename F>
bool EngineEvents::post(F&& deliver) {
  if (closed_->load()) return false;
  QPointer<AppModel> model;
  {
    std::lock_guard lock(mutex_);
    model = model_;
  }
  auto* app = QCoreApplication::instance();
  if (model.isNull() || !app) return false;
  return QMetaObject::invokeMethod(
      app,
      [model, closed = closed_, deliver = std::forward<F>(deliver)]() mutable {
        if (closed->load() || model.isNull()) return;
        deliver(*model);
      },
      Qt::QueuedConnection);
}

void EngineEvents::speak(VeshUtterance utterance) {
  post([u = std::move(utterance)](AppModel& model) { model.received(u); });
}

void EngineEvents::sessions_changed(SessionList sessions) {
  if (closed_->load()) return;
  std::optional<QList<Session>> older;  // freed outside the locks
  {
    // The main thread never waits on this lock, only on the short one below.
    std::lock_guard converting(convertMutex_);
    QList<Session> list = lists_.convert(std::move(sessions));
    std::lock_guard lock(latest_->mutex);
    older = std::exchange(latest_->list, std::move(list));
    if (latest_->queued) return;
    latest_->queued = true;
  }
  const bool queued = post([latest = latest_](AppModel& model) {
    std::optional<QList<Session>> list;
    {
      std::lock_guard lock(latest->mutex);
      list.swap(latest->list);
      latest->queued = false;
    }
    if (list) model.applySessions(std::move(*list));
  });
  if (queued) return;
  // Nobody to hand it to; a later list tries again.
  std::optional<QList<Session>> dropped;
  std::lock_guard lock(latest_->mutex);
  latest_->queued = false;
  dropped.swap(latest_->list);
}

void EngineEvents::account_state_changed(VeshAccountState state) {
  post([s = std::move(state)](AppModel& model) { model.accountStateReported(s); });
}

void EngineEvents::session_changed(std::optional<std::string> session_json) {
  post([s = std::move(session_json)](AppModel& model) { model.sessionReported(s); });
}

}  // namespace vesh::app

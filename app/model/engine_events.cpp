/*
 * Carries engine callbacks from engine threads to the model on the main thread by posting lambdas
 * to the application object. Each lambda is guarded by a shared closed flag, set on aboutToQuit,
 * and by a QPointer to the model. Session lists pass through the shared LatestSessions. The first
 * list of a burst is converted on the engine thread and posted; later ones only replace the raw
 * slot. deliver, on the main thread, converts the newest raw list and posts itself again while
 * more arrive. The queued flag is cleared only by whoever finds no raw list waiting, so one
 * delivery at a time is in flight.
 */
#include "app/model/engine_events.h"

#include "app/model/app_model.h"
#include "app/platform/log.h"

#include <QCoreApplication>

#include <utility>

namespace vesh::app {

EngineEvents::EngineEvents() {
  // The lambda captures the shared flag, not this, so it stays valid after this object is gone;
  // without an application instance the flag is never set.
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [closed = closed_] { closed->store(true); });
}

void EngineEvents::attach(AppModel* model) {
  // Engine threads read model_ in post under the same mutex.
  std::lock_guard lock(mutex_);
  model_ = model;
}

// Runs on an engine thread: copy out the model's weak pointer and queue the
// delivery on the application object, which lives on the main thread.
template <typename F>
bool EngineEvents::post(F&& deliver) {
  // Checked again inside the queued lambda, since quitting may start between posting and running.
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
  {
    // A delivery is already queued: only the raw slot is replaced, and the queued deliver converts
    // it later.
    std::optional<SessionList> older;  // freed outside the lock
    std::lock_guard lock(latest_->mutex);
    if (latest_->queued) {
      older = std::exchange(latest_->raw, std::move(sessions));
      return;
    }
    // The delivery is claimed before converting, so a list arriving during the conversion lands in
    // the raw slot instead of starting a second conversion.
    latest_->queued = true;
  }
  std::optional<QList<Session>> older;
  {
    QList<Session> list;
    {
      // The converter is also used by deliver on the main thread; this mutex serialises the two.
      std::lock_guard converting(latest_->convertMutex);
      list = latest_->lists.convert(std::move(sessions));
    }
    std::lock_guard lock(latest_->mutex);
    older = std::exchange(latest_->list, std::move(list));
  }
  // The posted lambda holds shared pointers to latest_ and closed_, so it does not depend on this
  // object still existing when it runs.
  if (post([latest = latest_, closed = closed_](AppModel& model) { deliver(latest, model, closed); })) return;
  // Nobody to hand it to; a later list tries again.
  std::optional<QList<Session>> dropped;
  // Moved out under the lock and destroyed after it is released; clearing queued lets the next
  // list post afresh.
  std::optional<SessionList> droppedRaw;
  std::lock_guard lock(latest_->mutex);
  latest_->queued = false;
  dropped.swap(latest_->list);
  droppedRaw.swap(latest_->raw);
}

void EngineEvents::deliver(const std::shared_ptr<LatestSessions>& latest, AppModel& model,
                           const std::shared_ptr<std::atomic<bool>>& closed) {
  std::optional<QList<Session>> list;
  std::optional<SessionList> raw;
  {
    std::lock_guard lock(latest->mutex);
    list.swap(latest->list);
    raw.swap(latest->raw);
    // With no newer raw list this is the last delivery of the burst, and queued is cleared under
    // the same lock that an engine thread checks.
    if (!raw) latest->queued = false;
  }
  if (raw) {
    // Still queued: engine threads only set newer lists aside meanwhile.
    {
      std::lock_guard converting(latest->convertMutex);
      // The newest raw list replaces the converted older one, so only the newest reaches the
      // model.
      list = latest->lists.convert(std::move(*raw));
    }
    bool again;
    {
      std::lock_guard lock(latest->mutex);
      // Checked again after converting, because engine threads may have set a newer list aside
      // during the conversion.
      again = latest->raw.has_value();
      if (!again) latest->queued = false;
    }
    // A newer list came meanwhile: its turn comes after what else waits.
    if (again)
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [latest, model = QPointer<AppModel>(&model), closed] {
            if (!closed->load() && !model.isNull()) deliver(latest, *model, closed);
          },
          Qt::QueuedConnection);
  }
  // Also reached when the slot was empty; then nothing is applied.
  if (list) model.applySessions(std::move(*list));
}

void EngineEvents::note(std::string text) { qCWarning(lcEngine).noquote() << QString::fromStdString(text); }

void EngineEvents::memory_released() {
  post([](AppModel& model) { model.memoryReleased(); });
}

void EngineEvents::account_state_changed(VeshAccountState state) {
  post([s = std::move(state)](AppModel& model) { model.accountStateReported(s); });
}

void EngineEvents::session_changed(std::optional<std::string> session_json) {
  post([s = std::move(session_json)](AppModel& model) { model.sessionReported(s); });
}

}  // namespace vesh::app

/*
 * Runs delayed work on the Qt event loop with one single-shot timer per item. Each timer is keyed
 * by a rising id, so cancel can stop and release it before it fires.
 */
#include "app/notch/notch_scheduler.h"

#include <QTimer>

namespace vesh::notch {

LoopScheduler::LoopScheduler() = default;
LoopScheduler::~LoopScheduler() = default;  // the owner deletes the timers

Scheduler::Id LoopScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
  // Pre-increment makes the first id 1.
  const Id id = ++next_;
  auto* timer = new QTimer(&owner_);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, &owner_, [this, id, work = std::move(work)] {
    // Leave the map first: the work may schedule or cancel.
    if (auto it = timers_.find(id); it != timers_.end()) {
      // deleteLater rather than delete, because this lambda is running inside the timer's own
      // timeout signal.
      it->second->deleteLater();
      timers_.erase(it);
    }
    work();
  });
  timers_.emplace(id, timer);
  timer->start(delay);
  return id;
}

void LoopScheduler::cancel(Id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace vesh::notch

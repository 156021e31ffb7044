// Delayed work on the main loop for the notch's timers. Injected, so that
// tests step time by hand instead of waiting for it.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <map>

class QTimer;

namespace vesh::notch {

class Scheduler {
 public:
  using Id = quint64;
  virtual ~Scheduler() = default;
  // Runs work once after delay; a zero delay means the next turn of the loop.
  virtual Id schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // Cancelling work that has run or was cancelled already does nothing.
  virtual void cancel(Id id) = 0;
};

// The application's main loop.
class LoopScheduler final : public Scheduler {
 public:
  LoopScheduler();
  ~LoopScheduler() override;
  Id schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
  void cancel(Id id) override;

 private:
  QObject owner_;
  std::map<Id, QTimer*> timers_;
  Id next_ = 0;
};

}  // namespace vesh::notch

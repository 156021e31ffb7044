#include "engine/engine_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vesh {

struct EngineThread::State {
  std::chrono::milliseconds period;
  std::function<void()> periodic;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> work;
  bool stop = false;
};

EngineThread::EngineThread(std::chrono::milliseconds period, std::function<void()> periodic)
    : state_(std::make_shared<State>()) {
  state_->period = std::max(period, std::chrono::milliseconds(1));
  state_->periodic = std::move(periodic);
  thread_ = std::thread([state = state_] { run(state); });
}

EngineThread::~EngineThread() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  // Work already posted still runs (an answer the user gave just before
  // quitting must reach its hook). The thread's own work may hold the last
  // reference to the engine; it cannot wait for itself, and touches only the
  // shared state from here on.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

void EngineThread::post(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop) return;
    state_->work.push_back(std::move(work));
  }
  state_->wake.notify_one();
}

void EngineThread::run(const std::shared_ptr<State>& state) {
  using Clock = std::chrono::steady_clock;
  auto due = Clock::now() + state->period;
  std::unique_lock lock(state->mutex);
  for (;;) {
    // The periodic task first when due, so a steady stream of work cannot starve it.
    if (!state->stop && Clock::now() >= due) {
      lock.unlock();
      state->periodic();
      lock.lock();
      due = Clock::now() + state->period;
      continue;
    }
    if (!state->work.empty()) {
      auto work = std::move(state->work.front());
      state->work.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // whatever it held goes before the lock is taken again
      lock.lock();
      continue;
    }
    if (state->stop) return;
    state->wake.wait_until(lock, due);
  }
}

}  // namespace vesh

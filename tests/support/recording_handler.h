// A bus handler that records what arrives and lets a test wait for it.
#pragma once

#include "core/hooks/bus.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vesh::testing {

class RecordingHandler : public bus::BusHandler {
 public:
  // Called inside approval(); by default the reply is kept unanswered.
  std::function<void(const AgentEvent&, const std::shared_ptr<bus::Reply>&)> on_approval;

  void event(AgentEvent e) override {
    std::lock_guard lock(mutex_);
    events.push_back(std::move(e));
    changed_.notify_all();
  }
  void approval(AgentEvent e, std::shared_ptr<bus::Reply> reply) override {
    if (on_approval) on_approval(e, reply);
    std::lock_guard lock(mutex_);
    approvals.push_back(std::move(e));
    replies.push_back(std::move(reply));
    changed_.notify_all();
  }
  void approval_closed(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    closed.push_back(id);
    changed_.notify_all();
  }

  void released() override {
    std::lock_guard lock(mutex_);
    ++releases;
    changed_.notify_all();
  }

  // Waits until `done()` holds under the lock, for at most `limit`.
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(mutex_);
    return f();
  }

  std::vector<AgentEvent> events;
  std::vector<AgentEvent> approvals;
  std::vector<std::shared_ptr<bus::Reply>> replies;
  std::vector<std::uint64_t> closed;
  int releases = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace vesh::testing

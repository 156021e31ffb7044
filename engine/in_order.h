// Hands values from many threads to one callback in the order they were
// made, one call at a time, and never under a lock.
//
// A value is numbered when it is made (under whatever lock guards what it
// shows) and posted after that lock is released. A poster that finds nobody
// delivering becomes the deliverer and also delivers, lowest number first,
// what others post meanwhile; a value older than one already delivered is
// dropped. So the last value delivered is always the newest one made, calls
// never overlap, and a callback may post again (into the engine) without
// deadlock: its value waits for the running delivery to finish.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace vesh {

template <class T>
class InOrder {
 public:
  explicit InOrder(std::function<void(T)> deliver) : deliver_(std::move(deliver)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  // The number of a value made now; later calls give larger numbers.
  std::uint64_t number() { return next_.fetch_add(1, std::memory_order_relaxed); }

  void post(std::uint64_t number, T value) {
    std::unique_lock lock(mutex_);
    if (number <= delivered_) return;  // a newer value is out already
    waiting_.emplace(number, std::move(value));
    if (delivering_) return;  // the running delivery takes it
    delivering_ = true;
    struct Done {
      InOrder& self;
      std::unique_lock<std::mutex>& lock;
      ~Done() {
        if (!lock.owns_lock()) lock.lock();  // the callback threw
        self.delivering_ = false;
      }
    } done{*this, lock};
    while (!waiting_.empty()) {
      auto first = waiting_.extract(waiting_.begin());
      delivered_ = first.key();
      lock.unlock();
      deliver_(std::move(first.mapped()));
      lock.lock();
    }
  }

 private:
  const std::function<void(T)> deliver_;
  std::atomic<std::uint64_t> next_{1};
  std::mutex mutex_;
  std::map<std::uint64_t, T> waiting_;
  std::uint64_t delivered_ = 0;
  bool delivering_ = false;
};

}  // namespace vesh

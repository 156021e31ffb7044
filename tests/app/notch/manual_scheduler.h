// A scheduler whose clock moves only when a test says so.
#pragma once

#include "app/notch/notch_scheduler.h"

#include <map>
#include <tuple>

class ManualScheduler final : public vesh::notch::Scheduler {
 public:
  Id schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
    const Id id = ++next_;
    items_.emplace(std::make_tuple(now_ + delay.count(), id), std::move(work));
    return id;
  }
  void cancel(Id id) override {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (std::get<1>(it->first) == id) {
        items_.erase(it);
        return;
      }
  }
  // Runs everything due within ms from now, in time order, including work
  // that the work itself schedules inside the span. advance(0) is one turn
  // of the loop: what was posted for the next turn runs.
  void advance(qint64 ms) {
    const qint64 until = now_ + ms;
    while (!items_.empty() && std::get<0>(items_.begin()->first) <= until) {
      auto node = items_.extract(items_.begin());
      now_ = std::get<0>(node.key());
      node.mapped()();
    }
    now_ = until;
  }
  qint64 now() const { return now_; }
  std::size_t pending() const { return items_.size(); }

 private:
  std::map<std::tuple<qint64, Id>, std::function<void()>> items_;
  qint64 now_ = 0;
  Id next_ = 0;
};

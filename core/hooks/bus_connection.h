// One hook's connection to the event socket's server, as the server's two
// threads see it.
#pragma once

#include "core/util/fd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vesh::bus::serving {

using Clock = std::chrono::steady_clock;

// How far the loop has read a connection.
//
//   Reading ── its reading shut to make room, something had come ──▶ Draining
//   Draining ── all that came before the shut is read ──▶ Held
//
// What ends a connection (frees its slot in the loop's table, and its
// descriptor unless a Reply still holds a share of it):
//   - the hook's end of the stream (Reading, Draining), or its hang-up (Held);
//   - silence past `Limits::silence`, or a line late past its time, unless it
//     may hold a request: shut and looked at last, as when making room;
//   - its request answered, or its reply let go;
//   - Held, as soon as it holds nothing: its lines are handled and none was a
//     request, or its request is answered;
//   - making room (bus_room.h): shut for reading, then looked at: a line that
//     came just before is drained (Draining) and handled; otherwise told why
//     first, unless it is between lines after lines that were taken, which
//     its sender counts delivered;
//   - a line too large for the bytes bound, or not UTF-8;
//   - the server's stop (a request handed over stays answerable through its
//     Reply).
enum class Phase : std::uint8_t { Reading, Draining, Held };

// A line read whole, or the connection's end, waiting for the handler.
struct Job {
  std::string line;
  std::size_t cost = 0;  // what it counts in the bytes bound
  bool end = false;      // the connection is over
};

struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(UniqueFd fd) : number(fd.get()), fd_(std::make_shared<const UniqueFd>(std::move(fd))) {}

  const int number;  // its descriptor's, while the loop holds it

  // The descriptor, until the loop is done with the connection. A Reply
  // keeps a share of its own, so the descriptor (and its number) stays ours
  // while anyone may still answer on it; queued lines keep none.
  std::shared_ptr<const UniqueFd> descriptor() const {
    std::lock_guard lock(mutex_);
    return fd_;
  }
  void release() {
    std::shared_ptr<const UniqueFd> gone;
    std::lock_guard lock(mutex_);
    gone.swap(fd_);
  }

  // ---- shared by the loop, the handler thread and whoever answers ----

  // What it holds that needs it open: one for each line queued for the
  // handler (one of them may be a request), and one while its request waits
  // for its answer. Whoever brings it to zero on a connection that is done
  // (`settled`) has the loop end it.
  std::atomic<std::size_t> holding{0};
  bool may_hold_request() const { return holding.load() > 0; }
  // The handler took a request from it: what comes after is never handled,
  // and it is never silent.
  std::atomic<bool> request_handed{false};
  // Nothing more will be read from it (Held).
  std::atomic<bool> input_over{false};
  // Holding nothing, it has no further use.
  bool settled() const { return holding.load() == 0 && (request_handed.load() || input_over.load()); }

  std::uint64_t request_id = 0;  // handler thread only
  std::deque<Job> jobs;           // guarded by the server's queue lock

  // ---- loop thread only ----

  Phase phase = Phase::Reading;
  bool delivered = false;  // a whole line of it was taken
  std::string partial;     // the line being read
  Clock::time_point deadline;  // for silence
  std::list<int>::iterator idle_entry;
  bool timed = false;
  Clock::time_point line_started;  // the first byte of `partial`
  std::multimap<Clock::time_point, int>::iterator line_entry;
  bool line_timed = false;
  // Until when the bytes of `partial` keep it at the line's pace: past it,
  // the line lags and may be cut to make room.
  Clock::time_point paced_until;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const UniqueFd> fd_;
};

}  // namespace vesh::bus::serving

/*
 * Decides from Candidate snapshots and a pace in bytes a second which connections a full server
 * ends, and how long a line keeps its pace; no socket is touched.
 */
#include "core/hooks/bus_room.h"

#include <algorithm>
#include <functional>

namespace vesh::bus::room {

// E.g. 500 bytes at pace 1000 give 500000 µs, half a second; a pace of 0 counts as 1.
Clock::duration pace_time(std::size_t bytes, std::size_t pace) {
  // In microseconds from a 64-bit product: exact up to terabytes.
  return std::chrono::microseconds(static_cast<std::int64_t>(bytes * 1'000'000 / std::max<std::size_t>(pace, 1)));
}

Clock::time_point paced_after(std::optional<Clock::time_point> paced_until, Clock::time_point now,
                              std::size_t read, std::size_t pace) {
  // Starting from the later of the two gives a line that fell behind no credit for the past.
  const auto from = paced_until ? std::max(*paced_until, now) : now;
  return std::min(from + pace_time(read, pace), now + kPaceAhead);
}

bool lags(const Candidate& c, Clock::time_point now, std::size_t pace) {
  if (c.line_bytes == 0 || c.paced_until >= now) return false;
  // E.g. paced until 2 s ago with 1000 unread at pace 1000: allowance 1 s, so it lags.
  return c.paced_until + pace_time(c.unread, pace) < now;
}

Verdict when_connections_run_out(const Candidate& c, Clock::time_point now, std::size_t pace) {
  if (c.may_hold_request) return Verdict::Stays;
  if (c.line_bytes > 0) return lags(c, now, pace) ? Verdict::GivesWay : Verdict::Stays;
  // Between lines: what came and is not read yet is a line on its way.
  if (c.unread > 0) return Verdict::Stays;
  return Verdict::ShutFirst;
}

std::optional<std::vector<int>> when_bytes_run_out(std::span<const Candidate> lines, std::size_t buffered,
                                                   std::size_t needed, std::size_t bound, Clock::time_point now,
                                                   std::size_t pace) {
  if (needed > bound) return std::nullopt;
  if (buffered + needed <= bound) return std::vector<int>{};
  std::vector<const Candidate*> lagging;
  std::size_t freeable = 0;
  for (const auto& c : lines) {
    if (c.may_hold_request || !lags(c, now, pace)) continue;
    lagging.push_back(&c);
    freeable += c.line_bytes;
  }
  // Checked before cutting, so no connection is cut in vain.
  if (buffered + needed > bound + freeable) return std::nullopt;
  std::ranges::sort(lagging, std::greater{}, &Candidate::line_bytes);
  std::vector<int> cut;
  for (const auto* c : lagging) {
    // Stops once enough is freed, so smaller lagging lines stay.
    if (buffered + needed <= bound) break;
    cut.push_back(c->id);
    buffered -= c->line_bytes;
  }
  return cut;
}

}  // namespace vesh::bus::room

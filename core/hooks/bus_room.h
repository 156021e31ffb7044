// Whom the event socket's server lets go to make room, and when a line
// keeps its pace: decisions of their own, apart from the sockets, so each rule
// is plain to read and to try.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vesh::bus::room {

using Clock = std::chrono::steady_clock;

// What a burst of a line's bytes counts for its pace at most: it keeps the
// line at its pace for a second, not for as long as the burst would take.
inline constexpr Clock::duration kPaceAhead = std::chrono::seconds(1);

// How long `bytes` of a line take at `pace` bytes a second.
Clock::duration pace_time(std::size_t bytes, std::size_t pace);

// Until when a line keeps its pace, after `read` more of its bytes came at
// `now`; `paced_until` is the time before them (none for a line's first read).
Clock::time_point paced_after(std::optional<Clock::time_point> paced_until, Clock::time_point now,
                              std::size_t read, std::size_t pace);

// What the choice needs to know of one connection.
struct Candidate {
  int id = -1;
  // Its lines wait for the handler, or its request for a decision: ending it
  // could leave a hook without its answer.
  bool may_hold_request = false;
  std::size_t line_bytes = 0;  // of its unfinished line; 0 when it is between lines
  Clock::time_point paced_until;
  std::size_t unread = 0;  // came, and waits for the server to read it
};

// An unfinished line that fell behind its pace. Bytes that came and wait to be
// read count for it: that delay is the server's, not the sender's.
bool lags(const Candidate& c, Clock::time_point now, std::size_t pace);

enum class Verdict {
  Stays,      // may hold a request, has something unread, or its line keeps its pace
  GivesWay,   // its line lags: told why and ended
  ShutFirst,  // silent: its reading is shut, then it is looked at again (see below)
};

// The connections bound is reached and `c` is the next that sent least
// recently. A silent connection is shut for reading before the last look, so
// that a line sent from then on fails at its sender rather than going unread;
// a line that came just before the shut is read and handled.
Verdict when_connections_run_out(const Candidate& c, Clock::time_point now, std::size_t pace);

// The bytes bound is reached and `needed` more must fit: the unfinished lines
// to cut, largest first, that free enough. None is cut when cutting every one
// that may go would not be enough (nullopt), nor one that may hold a request,
// nor one that keeps its pace.
std::optional<std::vector<int>> when_bytes_run_out(std::span<const Candidate> lines, std::size_t buffered,
                                                   std::size_t needed, std::size_t bound, Clock::time_point now,
                                                   std::size_t pace);

}  // namespace vesh::bus::room

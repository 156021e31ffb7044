// The event socket's server. One thread ("veshagent-bus") runs an epoll loop
// over the listening socket and every connection: it accepts, reads without
// blocking, splits lines, and ends connections that go silent or whose line
// is late. A second thread ("veshagent-event") decodes each line and calls
// the handler, one call at a time: a line of each connection with lines
// waiting in turn, in the order they arrived. A slow handler never holds up
// reading, events of one agent (a connection each) are handled in the order
// it sent them, and a connection flooding lines never keeps another's waiting
// for more than one of its lines. A request waiting for its decision holds only its
// connection, which nothing times out or makes give way until the request is
// answered or its reply let go; the connection then ends. What ends a
// connection is listed with its phases (bus_connection.h); whom a full server
// lets go is bus_room.h's choice.
#include "core/hooks/bus.h"

#include "core/hooks/bus_connection.h"
#include "core/hooks/bus_io.h"
#include "core/hooks/bus_room.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace vesh::bus {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
// Read from one connection per turn: a payload of megabytes shares the loop.
constexpr std::size_t kReadTurn = 256 * 1024;
constexpr int kAcceptTurn = 64;
constexpr std::chrono::milliseconds kAcceptPause{100};
// Memory taken in by socket work (lines read, connections opened) since the
// handler was last told it was let go, past which a queue that runs dry says
// so again.
constexpr std::size_t kReleaseAfter = std::size_t{8} << 20;
constexpr std::size_t kConnectionWeight = 4 << 10;

std::string size_text(std::size_t bytes) {
  if (bytes >= (1 << 20)) return std::to_string(bytes >> 20) + " MB";
  return std::to_string((bytes + 1023) >> 10) + " kB";
}

std::string connections_taken(std::size_t connections) {
  return "Vesh Agent is busy: it holds " + std::to_string(connections) + " open connections, the most it takes";
}

std::string bytes_taken(std::size_t bytes) {
  return "Vesh Agent is busy: " + size_text(bytes) + " of events wait to be handled, the most it holds";
}

std::string duration_text(std::chrono::milliseconds t) {
  return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " s" : std::to_string(t.count()) + " ms";
}

std::string nothing_came(std::chrono::milliseconds silence) {
  return "nothing came on its connection for " + duration_text(silence);
}

constexpr std::string_view kLate = "the event did not arrive whole in time";
constexpr std::string_view kNotText = "the event is not UTF-8 text";

// Said to a connection cut in the middle of its line to make room.
constexpr std::string_view kTooSlow = ", and this event was arriving too slowly";

// Bytes that came and are not read yet.
std::size_t unread(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

using serving::Connection;
using serving::Phase;
using serving::Job;

std::size_t default_connection_limit() {
  rlimit limit{};
  std::size_t descriptors = 4096;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    descriptors = static_cast<std::size_t>(limit.rlim_cur);
  return std::clamp<std::size_t>(descriptors / 4, 64, 1024);
}

struct EventServer::Shared : std::enable_shared_from_this<EventServer::Shared> {
  std::shared_ptr<BusHandler> handler;
  Limits limits;
  UniqueFd listener, epoll, wake;
  dev_t dev = 0;
  ino_t ino = 0;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> buffered{0};  // bytes read and not yet handled, with each queued line's cost
  std::atomic<std::size_t> taken_in{0};  // memory socket work took since the last release

  std::mutex mutex;
  std::condition_variable ready;
  // Connections whose lines wait for the handler, each in its turn: the
  // handler takes one line of the first and sends it to the back while it
  // has more, so a connection flooding lines delays another's by one line at
  // most, and one-line connections (a hook's) are handled in the order they came.
  std::deque<std::shared_ptr<Connection>> turns;  // guarded by mutex

  std::mutex settled_mutex;
  std::vector<std::weak_ptr<Connection>> settled;  // guarded by settled_mutex; for the loop to end

  void run_loop();
  void run_handler();
  void request_stop();
  void let_go(const std::shared_ptr<Connection>& c);

 private:
  // Loop thread only.
  std::unordered_map<int, std::shared_ptr<Connection>> connections_;
  std::list<int> idle_;  // connections by when they last sent, longest ago first
  std::multimap<Clock::time_point, int> lines_;  // connections inside a line, by its deadline
  UniqueFd spare_;       // held back to turn a connection away when the process has no descriptor left
  std::optional<Clock::time_point> accept_paused_until_;
  std::vector<char> chunk_;
  std::string cut_reason_;  // what a line cut by a shut is told, while it is drained

  // Handler thread only.
  std::uint64_t next_id_ = 1;

  void accept_some();
  void admit(UniqueFd fd);
  void turn_away(int fd, std::string_view reason);
  void read_some(int fd, std::uint32_t events = EPOLLIN);
  void input_ended(Connection& c, int fd);
  bool take(Connection& c, int fd, std::string_view data);
  void close_connection(int fd);
  void queue(const std::shared_ptr<Connection>& c, std::string line, bool end);
  void end_settled();
  bool make_room();
  bool shut_and_look(int fd, std::string_view reason);
  room::Candidate candidate(const Connection& c, int fd) const;
  bool make_buffer_room(std::size_t needed, int except);
  void arm(Connection& c, int fd, Clock::time_point now);
  void time_line(Connection& c, int fd, Clock::time_point now, std::size_t read);
  void untime_line(Connection& c);
  void expire(Clock::time_point now);
  int wait_ms(Clock::time_point now) const;
  void handle(Connection& c, Job& job);
};

void EventServer::Shared::request_stop() {
  stop.store(true);
  std::uint64_t one = 1;
  (void)!::write(wake.get(), &one, sizeof one);
  std::lock_guard lock(mutex);
  ready.notify_all();
}

// On whichever thread brought the connection's holding to nothing: if it is
// done with, the loop ends it.
void EventServer::Shared::let_go(const std::shared_ptr<Connection>& c) {
  if (!c->settled()) return;
  {
    std::lock_guard lock(settled_mutex);
    settled.push_back(c);
  }
  std::uint64_t one = 1;
  (void)!::write(wake.get(), &one, sizeof one);
}

// ---- loop thread ----

void EventServer::Shared::run_loop() {
  chunk_.resize(kReadChunk);
  spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  epoll_event events[64];
  while (!stop.load(std::memory_order_acquire)) {
    auto now = Clock::now();
    int n = ::epoll_wait(epoll.get(), events, 64, wait_ms(now));
    if (n < 0 && errno != EINTR) break;
    now = Clock::now();
    for (int i = 0; i < n && !stop.load(std::memory_order_acquire); ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake.get()) {
        std::uint64_t count;
        (void)!::read(wake.get(), &count, sizeof count);
        continue;
      }
      if (fd == listener.get()) accept_some();
      else read_some(fd, events[i].events);
    }
    end_settled();
    if (accept_paused_until_ && now >= *accept_paused_until_) {
      accept_paused_until_.reset();
      epoll_event ev{EPOLLIN, {.fd = listener.get()}};
      ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, listener.get(), &ev);
    }
    expire(now);
  }
  // Stopping: nobody connects any more, nothing queued is handled. A
  // connection whose request was handed over stays open through its Reply.
  listener.reset();
  for (auto& [fd, c] : connections_) {
    if (!c->request_handed.load()) ::shutdown(fd, SHUT_RDWR);
    c->release();
  }
  connections_.clear();
  idle_.clear();
  lines_.clear();
  std::deque<std::shared_ptr<Connection>> dropped;
  {
    std::lock_guard lock(mutex);
    dropped.swap(turns);
    for (auto& c : dropped) c->jobs.clear();
  }
}

int EventServer::Shared::wait_ms(Clock::time_point now) const {
  std::optional<Clock::time_point> next;
  if (!idle_.empty()) next = connections_.at(idle_.front())->deadline;
  if (!lines_.empty() && (!next || lines_.begin()->first < *next)) next = lines_.begin()->first;
  if (accept_paused_until_ && (!next || *accept_paused_until_ < *next)) next = accept_paused_until_;
  if (!next) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

void EventServer::Shared::accept_some() {
  for (int i = 0; i < kAcceptTurn; ++i) {
    UniqueFd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd) {
      admit(std::move(fd));
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    if ((errno == EMFILE || errno == ENFILE) && spare_) {
      // Out of descriptors: free the spare for long enough to say so.
      spare_.reset();
      UniqueFd refused(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (refused && io::peer_is_self(refused.get()))
        turn_away(refused.get(), "Vesh Agent has no file descriptors left");
      refused.reset();
      spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      continue;
    }
    // Nothing to accept with: wait a little rather than spin.
    epoll_event ev{0, {.fd = listener.get()}};
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, listener.get(), &ev);
    accept_paused_until_ = Clock::now() + kAcceptPause;
    return;
  }
}

void EventServer::Shared::admit(UniqueFd fd) {
  if (!io::peer_is_self(fd.get())) return;
  // The bytes first: room made among the connections for a newcomer then
  // turned away for the bytes would fail two hooks instead of one.
  if (buffered.load() >= limits.buffered_bytes && !make_buffer_room(1, -1))
    return turn_away(fd.get(), bytes_taken(limits.buffered_bytes));
  if (connections_.size() >= limits.connections && !make_room())
    return turn_away(fd.get(), connections_taken(limits.connections));
  const int number = fd.get();
  epoll_event ev{EPOLLIN, {.fd = number}};
  if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, number, &ev) != 0) return;
  auto c = std::make_shared<Connection>(std::move(fd));
  arm(*c, number, Clock::now());
  connections_.emplace(number, std::move(c));
  taken_in.fetch_add(kConnectionWeight);
}

// Says why, without waiting: a fresh connection has room for one short line.
void EventServer::Shared::turn_away(int fd, std::string_view reason) {
  const std::string line = io::refusal_line(reason);
  (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void EventServer::Shared::read_some(int fd, std::uint32_t events) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  auto c = it->second;  // kept while this turn may close it
  // Held: only the hook's hang-up counts, not what the same wait reported
  // before the connection was drained.
  if (c->phase == Phase::Held) {
    if (events & (EPOLLHUP | EPOLLERR)) close_connection(fd);
    return;
  }
  for (std::size_t taken = 0; taken < kReadTurn;) {
    ssize_t n = ::read(fd, chunk_.data(), chunk_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return input_ended(*c, fd);
    taken += static_cast<std::size_t>(n);
    if (c->request_handed.load()) {
      // What comes after a request is never handled.
      buffered.fetch_sub(c->partial.size());
      std::string().swap(c->partial);
      untime_line(*c);
      continue;
    }
    const auto now = Clock::now();
    arm(*c, fd, now);
    if (!take(*c, fd, {chunk_.data(), static_cast<std::size_t>(n)})) return;
    time_line(*c, fd, now, static_cast<std::size_t>(n));
  }
}

// Nothing more to read: the hook's end of the stream, or our own shut.
void EventServer::Shared::input_ended(Connection& c, int fd) {
  if (c.phase == Phase::Reading) {
    // The hook's end: a last line without its line feed still counts.
    if (!c.partial.empty() && !c.request_handed.load()) {
      std::string line = std::move(c.partial);
      c.partial.clear();
      if (text::valid_utf8(line)) {
        queue(connections_.at(fd), std::move(line), false);
      } else {
        buffered.fetch_sub(line.size());
        turn_away(fd, kNotText);
      }
    }
    return close_connection(fd);
  }
  // Our shut: a line it cut can never be whole, so the hook hears why. What
  // was read whole keeps the connection until it is handled, and a request
  // until its answer, watching only for the hook's hang-up.
  if (!c.partial.empty() && !c.request_handed.load()) {
    turn_away(fd, cut_reason_);
    return close_connection(fd);
  }
  c.phase = Phase::Held;
  untime_line(c);
  epoll_event ev{0, {.fd = fd}};
  ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, fd, &ev);
  c.input_over.store(true);
  if (c.settled()) close_connection(fd);
}

// Splits what arrived into lines and queues them; false when the connection
// was ended here. Bytes beyond the bound are never taken: the line they
// belong to is turned away whole. Empty lines carry no event and are passed
// over; each line queued counts its cost besides its bytes.
bool EventServer::Shared::take(Connection& c, int fd, std::string_view data) {
  const auto self = connections_.at(fd);
  const std::size_t bound = limits.buffered_bytes;
  while (!data.empty()) {
    const void* found = std::memchr(data.data(), '\n', data.size());
    const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data.data())
                                     : data.size();
    if (found && length == 0 && c.partial.empty()) {
      data.remove_prefix(1);
      continue;
    }
    const std::size_t needed = length + (found ? kLineCost : 0);
    const bool too_large = c.partial.size() + needed > bound;
    if (too_large || (buffered.load() + needed > bound && !make_buffer_room(needed, fd))) {
      turn_away(fd, too_large ? "the event is larger than the " + size_text(bound) + " Vesh Agent holds"
                              : bytes_taken(bound));
      close_connection(fd);
      return false;
    }
    c.partial.append(data.data(), length);
    buffered.fetch_add(length);
    taken_in.fetch_add(length);
    data.remove_prefix(found ? length + 1 : length);
    if (!found) break;
    untime_line(c);  // the next line has a time of its own
    std::string line = std::move(c.partial);
    c.partial.clear();
    if (!text::valid_utf8(line)) {
      // Reading ends at a line that is not UTF-8, as at the end of the stream.
      buffered.fetch_sub(line.size());
      turn_away(fd, kNotText);
      close_connection(fd);
      return false;
    }
    c.delivered = true;
    queue(self, std::move(line), false);
  }
  return true;
}

// Ends the connection for the loop: the client sees its end at once, and the
// handler thread learns of it after the connection's last line.
void EventServer::Shared::close_connection(int fd) {
  auto node = connections_.extract(fd);
  if (node.empty()) return;
  auto c = std::move(node.mapped());
  ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
  if (c->timed) idle_.erase(c->idle_entry);
  c->timed = false;
  untime_line(*c);
  buffered.fetch_sub(c->partial.size());
  std::string().swap(c->partial);
  ::shutdown(fd, SHUT_RDWR);
  c->release();
  queue(c, {}, true);
}

// A line's bytes are counted as they are read; its cost, from here on.
void EventServer::Shared::queue(const std::shared_ptr<Connection>& c, std::string line, bool end) {
  c->holding.fetch_add(1);
  const std::size_t cost = end ? 0 : line.size() + kLineCost;
  if (!end) {
    buffered.fetch_add(kLineCost);
    taken_in.fetch_add(kLineCost);
  }
  {
    std::lock_guard lock(mutex);
    if (c->jobs.empty()) turns.push_back(c);
    c->jobs.push_back({std::move(line), cost, end});
  }
  ready.notify_one();
}

// Connections that came to hold nothing since the last look end.
void EventServer::Shared::end_settled() {
  std::vector<std::weak_ptr<Connection>> done;
  {
    std::lock_guard lock(settled_mutex);
    done.swap(settled);
  }
  for (const auto& weak : done) {
    auto c = weak.lock();
    if (!c) continue;
    // The number may belong to a newer connection by now.
    if (auto it = connections_.find(c->number); it != connections_.end() && it->second == c && c->settled())
      close_connection(c->number);
  }
}

room::Candidate EventServer::Shared::candidate(const Connection& c, int fd) const {
  const bool may_hold_request = c.may_hold_request() || c.phase != Phase::Reading;
  return {.id = fd,
          .may_hold_request = may_hold_request,
          .line_bytes = c.partial.size(),
          .paced_until = c.paced_until,
          // Not asked of those that stay whatever it says.
          .unread = may_hold_request ? 0 : unread(fd)};
}

// The table is full: the connections that sent least recently are looked at
// in turn, and the first that may go (room::when_connections_run_out) gives
// way. False when none may.
bool EventServer::Shared::make_room() {
  end_settled();
  // A look may end connections: the order is taken first.
  const std::vector<int> order(idle_.begin(), idle_.end());
  for (const int fd : order) {
    if (connections_.size() < limits.connections) return true;
    auto it = connections_.find(fd);
    if (it == connections_.end()) continue;
    auto c = it->second;
    switch (room::when_connections_run_out(candidate(*c, fd), Clock::now(), limits.line_pace)) {
      case room::Verdict::Stays:
        continue;
      case room::Verdict::GivesWay:
        turn_away(fd, connections_taken(limits.connections).append(kTooSlow));
        close_connection(fd);
        return true;
      case room::Verdict::ShutFirst:
        if (shut_and_look(fd, connections_taken(limits.connections))) return true;
        continue;
    }
  }
  return connections_.size() < limits.connections;
}

// Lets go of a connection that holds no request: its reading is shut before
// the last look, so that a line sent from then on fails at its sender, and
// one that came just before the shut is read now: handled whole (the
// connection then ends once it is), or its hook told `reason` when the shut
// cut it. Otherwise it ends, saying `reason` first unless it is between lines
// after lines that were taken, which its sender counts delivered. True when
// its slot is free.
bool EventServer::Shared::shut_and_look(int fd, std::string_view reason) {
  const auto c = connections_.at(fd);
  if (c->phase != Phase::Reading) {
    close_connection(fd);
    return true;
  }
  ::shutdown(fd, SHUT_RD);
  if (unread(fd) == 0) {
    if (!c->delivered || !c->partial.empty()) turn_away(fd, reason);
    close_connection(fd);
    return true;
  }
  c->phase = Phase::Draining;
  untime_line(*c);
  cut_reason_ = reason;
  // A socket shut for reading ends once its queue is read: a few turns at
  // most. The bound only guards the loop.
  for (int turn = 0; turn < 1024 && connections_.contains(fd) && c->phase == Phase::Draining; ++turn) read_some(fd);
  if (connections_.contains(fd) && c->phase == Phase::Draining) {
    turn_away(fd, reason);
    close_connection(fd);
  }
  return !connections_.contains(fd);
}

// The bytes bound is reached: unfinished lines that lag give way, as
// room::when_bytes_run_out chooses, never the connection `except` that asks.
bool EventServer::Shared::make_buffer_room(std::size_t needed, int except) {
  std::vector<room::Candidate> lines;
  lines.reserve(lines_.size());
  for (const auto& [deadline, fd] : lines_)
    if (fd != except) lines.push_back(candidate(*connections_.at(fd), fd));
  const auto cut = room::when_bytes_run_out(lines, buffered.load(), needed, limits.buffered_bytes, Clock::now(),
                                            limits.line_pace);
  if (!cut) return false;
  for (const int fd : *cut) {
    turn_away(fd, bytes_taken(limits.buffered_bytes).append(kTooSlow));
    close_connection(fd);
  }
  return buffered.load() + needed <= limits.buffered_bytes;
}

// The connection sent something: to the back of the line, for silence and
// for giving way.
void EventServer::Shared::arm(Connection& c, int fd, Clock::time_point now) {
  if (c.timed) idle_.erase(c.idle_entry);
  c.deadline = now + limits.silence;
  c.idle_entry = idle_.insert(idle_.end(), fd);
  c.timed = true;
}

// After a read of `read` bytes: a line under way has until its start plus
// the line time, and longer the more of it came; its pace is kept as
// room::paced_after says.
void EventServer::Shared::time_line(Connection& c, int fd, Clock::time_point now, std::size_t read) {
  if (c.partial.empty()) return untime_line(c);
  std::optional<Clock::time_point> paced;
  if (c.line_timed) paced = c.paced_until;
  else c.line_started = now;
  c.paced_until = room::paced_after(paced, now, std::min(read, c.partial.size()), limits.line_pace);
  const auto credit = std::chrono::milliseconds(c.partial.size() * 1000 / std::max<std::size_t>(limits.line_pace, 1));
  const auto deadline = c.line_started + limits.line_time + credit;
  if (c.line_timed) {
    if (c.line_entry->first == deadline) return;
    lines_.erase(c.line_entry);
  }
  c.line_entry = lines_.emplace(deadline, fd);
  c.line_timed = true;
}

void EventServer::Shared::untime_line(Connection& c) {
  if (c.line_timed) lines_.erase(c.line_entry);
  c.line_timed = false;
}

// Lets go of connections silent for the silence time-out and those whose
// line is late (shut_and_look: a line that came meanwhile is still read),
// except those that may hold a request: a request handed over waits for its
// answer untimed, lines still queued are looked at again later.
void EventServer::Shared::expire(Clock::time_point now) {
  while (!idle_.empty()) {
    const int fd = idle_.front();
    auto& c = *connections_.at(fd);
    if (c.deadline > now) break;
    idle_.pop_front();
    c.timed = false;
    if (c.request_handed.load()) continue;
    if (c.may_hold_request()) {
      arm(c, fd, now);
      continue;
    }
    shut_and_look(fd, c.partial.empty() ? nothing_came(limits.silence) : std::string(kLate));
  }
  while (!lines_.empty() && lines_.begin()->first <= now) {
    const int fd = lines_.begin()->second;
    auto& c = *connections_.at(fd);
    lines_.erase(lines_.begin());
    c.line_timed = false;
    if (c.request_handed.load()) continue;
    if (c.may_hold_request()) {
      c.line_entry = lines_.emplace(now + limits.silence, fd);
      c.line_timed = true;
      continue;
    }
    shut_and_look(fd, kLate);
  }
}

// ---- handler thread ----

void EventServer::Shared::run_handler() {
  for (;;) {
    std::shared_ptr<Connection> c;
    Job job;
    bool quiet = false;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return stop.load() || !turns.empty(); });
      if (stop.load()) return;
      c = std::move(turns.front());
      turns.pop_front();
      job = std::move(c->jobs.front());
      c->jobs.pop_front();
      if (!c->jobs.empty()) turns.push_back(c);
      quiet = turns.empty();
    }
    buffered.fetch_sub(job.cost);
    handle(*c, job);
    if (c->holding.fetch_sub(1) == 1) let_go(c);
    // The queue ran dry after a burst: what it held is free again.
    if (quiet && taken_in.load() >= kReleaseAfter) {
      taken_in.store(0);
      handler->released();
    }
  }
}

void EventServer::Shared::handle(Connection& c, Job& job) {
  if (job.end) {
    if (c.request_id) handler->approval_closed(c.request_id);
    return;
  }
  if (c.request_id) return;  // lines after a request are never handled
  auto event = AgentEvent::from_line(text::trim(job.line));
  std::string().swap(job.line);
  if (!event) return;
  if (!event->extra.awaits_decision) {
    handler->event(std::move(*event));
    return;
  }
  c.request_id = next_id_++;
  // Held until the answer, before this line's own hold ends.
  c.holding.fetch_add(1);
  c.request_handed.store(true);
  // A connection already ended gives a reply whose answer goes nowhere. Once
  // answered or let go, the reply has the loop end the connection.
  auto done = [weak = weak_from_this(), connection = c.weak_from_this()] {
    auto shared = weak.lock();
    auto c = connection.lock();
    if (c && c->holding.fetch_sub(1) == 1 && shared) shared->let_go(c);
  };
  handler->approval(std::move(*event), std::make_shared<Reply>(c.descriptor(), c.request_id, std::move(done)));
}

// ---- EventServer ----

EventServer::EventServer(std::filesystem::path path, std::shared_ptr<Shared> shared, std::thread loop,
                         std::thread handler)
    : path_(std::move(path)), shared_(std::move(shared)), loop_(std::move(loop)), handler_(std::move(handler)) {}

EventServer& EventServer::operator=(EventServer&& other) noexcept {
  if (this != &other) {
    stop();
    path_ = std::move(other.path_);
    shared_ = std::move(other.shared_);
    loop_ = std::move(other.loop_);
    handler_ = std::move(other.handler_);
  }
  return *this;
}

EventServer::~EventServer() { stop(); }

void EventServer::stop() {
  if (!shared_) return;
  shared_->request_stop();
  if (loop_.joinable()) loop_.join();
  if (handler_.joinable()) {
    // Released from inside a handler call: that thread ends when the call returns.
    if (handler_.get_id() == std::this_thread::get_id())
      handler_.detach();
    else
      handler_.join();
  }
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == shared_->dev && st.st_ino == shared_->ino)
    ::unlink(path_.c_str());
  shared_.reset();
}

std::expected<EventServer, std::error_code> EventServer::start_with(const std::filesystem::path& path,
                                                                    std::shared_ptr<BusHandler> handler,
                                                                    Limits limits) {
  auto addr = io::address_of(path);
  if (!addr) return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  if (auto ec = io::prepare_folder(path.parent_path())) return std::unexpected(ec);
  io::remove_stale_socket(path, *addr);

  auto shared = std::make_shared<Shared>();
  shared->handler = std::move(handler);
  shared->limits = limits;
  if (shared->limits.connections == 0) shared->limits.connections = default_connection_limit();
  // A time of nothing would have the loop look at the same connection forever.
  shared->limits.silence = std::max(shared->limits.silence, std::chrono::milliseconds(1));
  shared->epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
  shared->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared->epoll || !shared->wake) return std::unexpected(io::last_error());
  shared->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = shared->listener.get();
  if (fd < 0) return std::unexpected(io::last_error());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::unexpected(io::last_error());
  auto fail = [&] {
    auto ec = io::last_error();
    ::unlink(path.c_str());
    return std::unexpected(ec);
  };
  // Private before anyone can connect: connects fail until listen.
  struct stat st {};
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0) return fail();
  shared->dev = st.st_dev;
  shared->ino = st.st_ino;
  if (::listen(fd, SOMAXCONN) != 0) return fail();
  epoll_event listen_event{EPOLLIN, {.fd = fd}}, wake_event{EPOLLIN, {.fd = shared->wake.get()}};
  if (::epoll_ctl(shared->epoll.get(), EPOLL_CTL_ADD, fd, &listen_event) != 0 ||
      ::epoll_ctl(shared->epoll.get(), EPOLL_CTL_ADD, shared->wake.get(), &wake_event) != 0)
    return fail();

  std::thread loop, handler_thread;
  try {
    loop = std::thread([shared] { shared->run_loop(); });
    pthread_setname_np(loop.native_handle(), "veshagent-bus");
    handler_thread = std::thread([shared] { shared->run_handler(); });
    pthread_setname_np(handler_thread.native_handle(), "veshagent-event");
  } catch (const std::system_error& e) {
    shared->request_stop();
    if (loop.joinable()) loop.join();
    ::unlink(path.c_str());
    return std::unexpected(e.code());
  }
  return EventServer(path, std::move(shared), std::move(loop), std::move(handler_thread));
}

}  // namespace vesh::bus

// The event socket against connections that hold slots without sending
// events: tricklers that send an endless line one byte a second, and
// connections that say nothing and reconnect as soon as they are cut. Meanwhile
// honest hooks send events and requests with the hook's own client; prints
// how many the server took. The server runs in a process of its own with its
// default bounds.
//   ./bench/bus_trickle_bench [tricklers] [silent reconnectors] [seconds]
#include "bench/forked_server.h"
#include "core/hooks/bus.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace vesh;
using Clock = std::chrono::steady_clock;

struct CountingHandler : bus::BusHandler {
  void event(AgentEvent) override { ++events; }
  void approval(AgentEvent, std::shared_ptr<bus::Reply> r) override {
    ++approvals;
    r->send(Decision::allow());
  }
  void approval_closed(std::uint64_t) override {}
  std::atomic<int> events{0}, approvals{0};
};

// The server: says it listens, then on any byte on `control` writes what it was handed.
int serve(const std::filesystem::path& socket, int control, int result) {
  auto handler = std::make_shared<CountingHandler>();
  auto server = bus::EventServer::start_with(socket, handler);
  const char ready = server ? 1 : 0;
  if (::write(result, &ready, 1) != 1 || !server) return 1;
  char go;
  if (::read(control, &go, 1) != 1) return 1;
  const int counts[2] = {handler->events.load(), handler->approvals.load()};
  return ::write(result, counts, sizeof counts) == sizeof counts ? 0 : 1;
}

AgentEvent honest_event(int n, bool request) {
  AgentEvent e;
  e.agent = Agent::ClaudeCode;
  e.session_id = "honest-" + std::to_string(n);
  e.cwd = "/work/app";
  e.location.project = "app";
  if (request)
    e.kind = EventKind::ApprovalNeeded{"Bash", "run ls"};
  else
    e.kind = EventKind::ToolStarted{"Bash", "run npm test"};
  return e;
}

// The misbehaving side: one thread, non-blocking sockets under epoll.
class Crowd {
 public:
  Crowd(std::filesystem::path socket, int tricklers, int silent) : socket_(std::move(socket)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < tricklers; ++i) pending_.push_back(true);
    for (int i = 0; i < silent; ++i) pending_.push_back(false);
  }
  ~Crowd() {
    for (auto& [fd, _] : members_) ::close(fd);
    ::close(epoll_);
  }

  void run(const std::atomic<bool>& stop) {
    const std::string line = R"({"agent":"claude","session_id":")" + std::string(1 << 20, 'x');
    auto next_tick = Clock::now();
    epoll_event events[256];
    while (!stop.load()) {
      // Reconnect whoever was cut; a full backlog is tried again next turn.
      std::vector<bool> retry;
      for (bool trickles : pending_) {
        const int fd = connect_one();
        if (fd < 0) {
          retry.push_back(trickles);
          continue;
        }
        ++connects;
        members_[fd] = {trickles, 0, Clock::now()};
        epoll_event ev{EPOLLIN | EPOLLRDHUP, {.fd = fd}};
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
      }
      pending_.swap(retry);
      const int n = ::epoll_wait(epoll_, events, 256, 10);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        char buf[512];
        const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got > 0 && !(events[i].events & (EPOLLRDHUP | EPOLLHUP))) continue;
        cut(fd);
      }
      // A byte a second from each trickler, spread over the second.
      const auto now = Clock::now();
      if (now < next_tick) continue;
      next_tick = now + std::chrono::milliseconds(10);
      std::vector<int> gone;
      for (auto& [fd, m] : members_) {
        if (!m.trickles || now - m.last < std::chrono::seconds(1)) continue;
        m.last = now;
        if (::send(fd, line.data() + m.sent % line.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1)
          gone.push_back(fd);
        else
          ++m.sent;
      }
      for (int fd : gone) cut(fd);
    }
  }

  std::atomic<long> connects{0}, cuts{0};

 private:
  struct Member {
    bool trickles;
    std::size_t sent;
    Clock::time_point last;
  };

  int connect_one() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  void cut(int fd) {
    auto it = members_.find(fd);
    if (it == members_.end()) return;
    pending_.push_back(it->second.trickles);
    members_.erase(it);
    ::close(fd);
    ++cuts;
  }

  std::filesystem::path socket_;
  int epoll_;
  std::unordered_map<int, Member> members_;
  std::vector<bool> pending_;  // to connect: true for a trickler
};

}  // namespace

int main(int argc, char** argv) {
  const int tricklers = argc > 1 ? std::max(0, std::atoi(argv[1])) : 2000;
  const int silent = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
  const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < static_cast<rlim_t>(tricklers + silent + 256)) {
    std::fprintf(stderr, "needs %d descriptors; the soft limit is %llu\n", tricklers + silent + 256,
                 static_cast<unsigned long long>(limit.rlim_cur));
    return 1;
  }

  testing::TempDir dir;
  const auto socket = dir / "events.sock";
  const auto server = bench::fork_server([&](int control, int result) { return serve(socket, control, result); });
  if (!server) return 1;
  const pid_t pid = server->pid;

  std::atomic<bool> stop{false};
  Crowd crowd(socket, tricklers, silent);
  std::thread crowding([&] { crowd.run(stop); });
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the crowd settles in

  // Honest hooks, one every 50 ms: three events to each request.
  int sent_events = 0, taken_events = 0, sent_requests = 0, answered = 0, refused = 0;
  std::string last_refusal;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (int n = 0; Clock::now() < until; ++n) {
    std::string refusal;
    if (n % 4 == 3) {
      ++sent_requests;
      if (bus::request_decision(socket, honest_event(n, true), std::chrono::seconds(10), &refusal) == Decision::allow())
        ++answered;
    } else {
      ++sent_events;
      if (bus::send_event(socket, honest_event(n, false), &refusal)) ++taken_events;
    }
    if (!refusal.empty()) {
      ++refused;
      last_refusal = refusal;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  crowding.join();
  int counts[2] = {-1, -1};
  if (::write(server->control, "x", 1) != 1 || ::read(server->result, counts, sizeof counts) != sizeof counts)
    counts[0] = -1;
  ::waitpid(pid, nullptr, 0);

  std::printf("crowd: %d tricklers (a byte a second) and %d silent reconnectors for %d s\n", tricklers, silent,
              seconds);
  std::printf("crowd connections made: %ld, cut by the server: %ld\n", crowd.connects.load(), crowd.cuts.load());
  std::printf("honest events taken: %d of %d (handled by the server: %d)\n", taken_events, sent_events, counts[0]);
  std::printf("honest requests answered: %d of %d (reached the handler: %d)\n", answered, sent_requests, counts[1]);
  std::printf("turned away: %d%s%s\n", refused, refused ? ", last: " : "", last_refusal.c_str());
  return 0;
}

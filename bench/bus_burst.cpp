// The event socket under a burst: 3,000 events from 8 senders at once, sent
// with the hook's own client, to a server in a process of its own whose
// handler costs what a busy engine's does (a lock, then some work). Prints the
// server process's peak thread and descriptor counts, sampled from /proc, and
// the throughput. Targets: peak threads at most a few dozen.
//   ./bench/bus_burst_bench [events] [senders] [handler cost in microseconds]
#include "bench/forked_server.h"
#include "core/hooks/bus.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vesh;
using Clock = std::chrono::steady_clock;

// Counts events, each under one lock for `cost`, as the engine holds its own.
struct BusyHandler : bus::BusHandler {
  explicit BusyHandler(std::chrono::microseconds cost) : cost(cost) {}
  void event(AgentEvent) override {
    std::lock_guard lock(mutex);
    for (auto until = Clock::now() + cost; Clock::now() < until;) {
    }
    ++events;
  }
  void approval(AgentEvent, std::shared_ptr<bus::Reply> r) override { r->send(Decision::allow()); }
  void approval_closed(std::uint64_t) override {}

  std::chrono::microseconds cost;
  std::mutex mutex;
  std::atomic<int> events{0};
};

std::size_t entries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// The server: reports that it listens, then how many events arrived once `want`
// did or ten seconds passed without a new one.
int serve(const std::filesystem::path& socket, std::chrono::microseconds cost, int control, int result) {
  auto handler = std::make_shared<BusyHandler>(cost);
  auto server = bus::EventServer::start_with(socket, handler);
  const char ready = server ? 1 : 0;
  if (::write(result, &ready, 1) != 1 || !server) return 1;
  int want = 0;
  if (::read(control, &want, sizeof want) != sizeof want) return 1;
  int seen = -1;
  auto last_change = Clock::now();
  while (handler->events.load() < want && Clock::now() - last_change < std::chrono::seconds(10)) {
    if (int now = handler->events.load(); now != seen) {
      seen = now;
      last_change = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int count = handler->events.load();
  return ::write(result, &count, sizeof count) == sizeof count ? 0 : 1;
}

AgentEvent tool_event(int sender, int n) {
  AgentEvent e;
  e.agent = Agent::ClaudeCode;
  e.session_id = "burst-" + std::to_string(sender);
  e.cwd = "/work/app";
  e.location.project = "app";
  e.kind = EventKind::ToolStarted{"Bash", "run npm test " + std::to_string(n)};
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
  const int senders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  const std::chrono::microseconds cost(argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000);

  testing::TempDir dir;
  const auto socket = dir / "events.sock";
  const auto server = bench::fork_server([&](int control, int result) { return serve(socket, cost, control, result); });
  if (!server) return 1;
  const pid_t pid = server->pid;

  const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
  const std::size_t idle_threads = entries(proc / "task"), idle_fds = entries(proc / "fd");
  std::atomic<bool> sampling{true};
  std::size_t peak_threads = idle_threads, peak_fds = idle_fds;
  std::thread sampler([&] {
    while (sampling.load()) {
      peak_threads = std::max(peak_threads, entries(proc / "task"));
      peak_fds = std::max(peak_fds, entries(proc / "fd"));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  std::atomic<int> failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s)
    threads.emplace_back([&, s] {
      for (int n = s; n < events; n += senders)
        if (!bus::send_event(socket, tool_event(s, n))) ++failed;
    });
  for (auto& t : threads) t.join();
  const double sent_s = std::chrono::duration<double>(Clock::now() - start).count();
  const int want = events - failed.load();
  int received = -1;
  if (::write(server->control, &want, sizeof want) != sizeof want ||
      ::read(server->result, &received, sizeof received) != sizeof received)
    received = -1;
  const double handled_s = std::chrono::duration<double>(Clock::now() - start).count();
  sampling = false;
  sampler.join();
  ::close(server->control);
  ::close(server->result);
  ::waitpid(pid, nullptr, 0);

  std::printf("burst: %d events from %d senders, handler %lld us each under one lock\n", events, senders,
              static_cast<long long>(cost.count()));
  std::printf("server threads: %zu idle, %zu at the peak (target: a few dozen)\n", idle_threads, peak_threads);
  std::printf("server descriptors: %zu idle, %zu at the peak\n", idle_fds, peak_fds);
  std::printf("sent in %.3f s (%.0f events/s); all handled after %.3f s (%.0f events/s)\n", sent_s,
              want / sent_s, handled_s, received / handled_s);
  std::printf("events handled: %d of %d; sends that failed: %d\n", received, events, failed.load());
  return received == want && failed.load() == 0 ? 0 : 1;
}

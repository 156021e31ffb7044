// Whole-process cost of one hook run: the real hook program relaying a
// typical tool-use event to a running server, start to exit, against starting
// /bin/true with the same input. The two run interleaved in pairs, the order
// within a pair flipping each round, so a change in the machine's load hits
// both alike; the figure is the median of the per-pair ratios. Target: <= 1.0.
// The server runs in a process of its own, as the application does, so its
// threads do not share the timing process. A second round with nobody
// listening shows the hook's own cost apart from handing the event over.
#include "core/hooks/bus.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace vesh;

struct CountingHandler : bus::BusHandler {
  std::atomic<int> events{0};
  void event(AgentEvent) override { ++events; }
  void approval(AgentEvent, std::shared_ptr<bus::Reply> r) override { r->send(Decision::allow()); }
  void approval_closed(std::uint64_t) override {}
};

double quantile(std::vector<double> values, double q) {
  std::ranges::sort(values);
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}
double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

// True when the program names a dynamic loader (an ELF PT_INTERP header).
bool has_loader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<Elf64_Off>(i) * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&program), sizeof program)) return false;
    if (program.p_type == PT_INTERP) return true;
  }
  return false;
}

struct Runner {
  std::string input;
  std::map<std::string, std::string> env;
  int failures = 0;

  double run_ms(const std::vector<std::string>& argv) {
    auto start = std::chrono::steady_clock::now();
    auto r = testing::run_process(argv, input, env);
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (r.exit_code != 0) ++failures;
    return took;
  }
};

// The event server in a child process. It reports that it listens, then waits
// for the number of events sent and answers with how many arrived.
class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& socket) {
    int control[2], result[2];
    if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(control[1]);
      ::close(result[0]);
      ::_exit(serve(socket, control[0], result[1]));
    }
    ::close(control[0]);
    ::close(result[1]);
    control_ = control[1];
    result_ = result[0];
    char ready = 0;
    listening_ = pid_ > 0 && ::read(result_, &ready, 1) == 1 && ready == 1;
  }
  ~ServerProcess() {
    if (control_ >= 0) ::close(control_);
    if (result_ >= 0) ::close(result_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool listening() const { return listening_; }
  // How many of `sent` events arrived, waiting up to two seconds for the last.
  int received(int sent) {
    int count = -1;
    if (::write(control_, &sent, sizeof sent) != sizeof sent || ::read(result_, &count, sizeof count) != sizeof count)
      return -1;
    return count;
  }

 private:
  static int serve(const std::filesystem::path& socket, int control, int result) {
    auto handler = std::make_shared<CountingHandler>();
    auto server = bus::EventServer::start_with(socket, handler);
    const char ready = server ? 1 : 0;
    if (::write(result, &ready, 1) != 1 || !server) return 1;
    int sent = 0;
    if (::read(control, &sent, sizeof sent) != sizeof sent) return 1;
    // The hook sends without waiting for the server to read.
    for (int i = 0; i < 200 && handler->events.load() < sent; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int count = handler->events.load();
    return ::write(result, &count, sizeof count) == sizeof count ? 0 : 1;
  }

  pid_t pid_ = -1;
  int control_ = -1;
  int result_ = -1;
  bool listening_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  constexpr int kWarmUp = 20;  // the first runs fill the caches
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "repo/.git");
  dir.write("repo/.git/HEAD", "ref: refs/heads/feature/x\n");
  auto socket = dir / "events.sock";
  ServerProcess server(socket);
  if (!server.listening()) return 1;

  const std::string payload = R"({"session_id":"0f1e2d3c","transcript_path":"/nowhere.jsonl","cwd":")" +
                              (dir / "repo/src").string() +
                              R"(","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Bash",)"
                              R"("tool_input":{"command":"npm test -- --watch=false","description":"Run the tests"}})";
  Runner runner{payload, {{"VESHAGENT_SOCKET", socket.string()}}};
  // A second argument times another build of the hook, for comparison.
  const std::string hook_binary = argc > 2 ? argv[2] : VESH_HOOK_BINARY;
  const std::vector<std::string> hook_argv{hook_binary, "claude-code"};
  const std::vector<std::string> true_argv{"/bin/true"};

  // Times in pairs, the order within a pair flipping each round; the first
  // pairs only warm the caches.
  struct Timings {
    std::vector<double> hook_ms, true_ms, ratios;
  };
  auto paired = [&](Runner& runner) {
    Timings t;
    for (int i = 0; i < kWarmUp + pairs; ++i) {
      double hook = 0, truth = 0;
      if (i % 2 == 0) {
        hook = runner.run_ms(hook_argv);
        truth = runner.run_ms(true_argv);
      } else {
        truth = runner.run_ms(true_argv);
        hook = runner.run_ms(hook_argv);
      }
      if (i < kWarmUp) continue;
      t.hook_ms.push_back(hook);
      t.true_ms.push_back(truth);
      t.ratios.push_back(hook / truth);
    }
    return t;
  };
  const Timings relayed = paired(runner);
  const int received = server.received(kWarmUp + pairs);
  // The same with nobody listening: the hook's own start and work, without
  // handing the event to another process.
  Runner unheard{payload, {{"VESHAGENT_SOCKET", (dir / "nobody.sock").string()}}};
  const std::vector<double> alone = paired(unheard).ratios;

  std::error_code ec;
  auto size = std::filesystem::file_size(hook_binary, ec);
  std::printf("hook binary: %s, %ju bytes, %s\n", hook_binary.c_str(), static_cast<std::uintmax_t>(ec ? 0 : size),
              has_loader(hook_binary) ? "dynamically linked" : "static");
  std::printf("hook relay median: %.3f ms\n", median(relayed.hook_ms));
  std::printf("/bin/true median:  %.3f ms\n", median(relayed.true_ms));
  std::printf("paired ratio median: %.3f (target <= 1.0), quartiles %.3f-%.3f, over %d pairs\n",
              median(relayed.ratios), quantile(relayed.ratios, 0.25), quantile(relayed.ratios, 0.75), pairs);
  std::printf("with nobody listening: paired ratio median %.3f, quartiles %.3f-%.3f\n", median(alone),
              quantile(alone, 0.25), quantile(alone, 0.75));
  std::printf("events received: %d of %d; failed runs: %d\n", received, kWarmUp + pairs,
              runner.failures + unheard.failures);
  return runner.failures + unheard.failures == 0 && received == kWarmUp + pairs ? 0 : 1;
}

// Whole-process cost of one hook run: the real hook program relaying a
// typical tool-use event to a running server, start to exit, against starting
// /bin/true. Prints medians; the target is under 3 ms and within 3x of /bin/true.
#include "core/hooks/bus.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace vesh;

struct CountingHandler : bus::BusHandler {
  std::atomic<int> events{0};
  void event(AgentEvent) override { ++events; }
  void approval(AgentEvent, std::shared_ptr<bus::Reply> r) override { r->send(Decision::allow()); }
  void approval_closed(std::uint64_t) override {}
};

double median_ms(const std::vector<std::string>& argv, const std::string& input,
                 const std::map<std::string, std::string>& env, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs + 10; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto r = testing::run_process(argv, input, env);
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (r.exit_code != 0) std::fprintf(stderr, "run failed: %s\n", argv[0].c_str());
    if (i >= 10) ms.push_back(took);  // the first runs warm the caches
  }
  std::ranges::sort(ms);
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "repo/.git");
  dir.write("repo/.git/HEAD", "ref: refs/heads/feature/x\n");
  auto handler = std::make_shared<CountingHandler>();
  auto socket = dir / "events.sock";
  auto server = bus::EventServer::start_with(socket, handler);
  if (!server) return 1;

  const std::string payload = R"({"session_id":"0f1e2d3c","transcript_path":"/nowhere.jsonl","cwd":")" +
                              (dir / "repo/src").string() +
                              R"(","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Bash",)"
                              R"("tool_input":{"command":"npm test -- --watch=false","description":"Run the tests"}})";
  std::map<std::string, std::string> env{{"VESHAGENT_SOCKET", socket.string()}};
  double hook = median_ms({VESH_HOOK_BINARY, "claude-code"}, payload, env, runs);
  double truth = median_ms({"/bin/true"}, payload, env, runs);
  std::printf("hook relay median: %.3f ms (target < 3 ms)\n", hook);
  std::printf("/bin/true median:  %.3f ms\n", truth);
  std::printf("ratio: %.2fx (target <= 3x); events received: %d\n", hook / truth, handler->events.load());
  return 0;
}

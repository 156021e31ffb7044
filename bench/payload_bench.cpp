// Mapping a typical PreToolUse payload, location detection included, as the
// hook program does once per tool call.
#include "core/events/event.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a throwaway folder holding a shop-web repository whose .git/HEAD names the branch
// feature/cart-discounts, with the working folder two levels below it in src/cart, so the
// payload's cwd lies inside the repository rather than at the folder that holds .git.
class Repo {
 public:
  Repo() {
    std::string templ = (fs::temp_directory_path() / "vesh-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the template in place, so it needs the string's own writable
    // buffer; on failure the constructor throws and no benchmark body runs on a missing folder.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    fs::create_directories(dir_ / "shop-web" / ".git" / "refs" / "heads");
    // Only HEAD's text names the branch; refs/heads is created but no ref file is written into it.
    std::ofstream(dir_ / "shop-web" / ".git" / "HEAD") << "ref: refs/heads/feature/cart-discounts\n";
    cwd_ = dir_ / "shop-web" / "src" / "cart";
    fs::create_directories(cwd_);
  }
  ~Repo() {
    // Removal errors go into ec instead of throwing, since the static Repo is destroyed at program
    // exit.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& cwd() const { return cwd_; }

 private:
  fs::path dir_, cwd_;
};

std::string payload_text(const fs::path& cwd) {
  vesh::json::Value v = {
      {"session_id", "0b5d7c1e-8a4f-4e2b-9c3d-6f1a2b3c4d5e"},
      {"transcript_path", "/home/dev/.claude/projects/-home-dev-projects-shop-web/0b5d7c1e.jsonl"},
      {"cwd", cwd.string()},
      {"permission_mode", "default"},
      {"hook_event_name", "PreToolUse"},
      {"tool_name", "Bash"},
      {"tool_input", {{"command", "npm test -- --testPathPattern=cart --coverage"}, {"description", "Run the cart tests"}}},
  };
  return vesh::json::dump(v);
}

void BM_HookPayloadPreToolUse(benchmark::State& state) {
  // Static, so the folder is made once and shared by every repetition of this benchmark.
  static const Repo repo;
  // The payload is parsed once outside the loop, so only the mapping from parsed payload to event
  // is timed.
  const auto payload = vesh::json::parse(payload_text(repo.cwd()));
  for (auto _ : state) {
    auto e = vesh::AgentEvent::from_hook_payload(vesh::Agent::ClaudeCode, *payload);
    benchmark::DoNotOptimize(e);
  }
  // After timing, the payload is mapped once more and its display name is compared with the
  // project folder and HEAD's branch, so a fast but wrong mapping is reported as an error rather
  // than as a result.
  auto e = vesh::AgentEvent::from_hook_payload(vesh::Agent::ClaudeCode, *payload);
  if (!e || e->location.display_name() != "shop-web \u00B7 feature/cart-discounts") state.SkipWithError("wrong event");
}
BENCHMARK(BM_HookPayloadPreToolUse)->Unit(benchmark::kMicrosecond);

// The same with parsing the payload text, which the hook program does first.
void BM_HookPayloadPreToolUseFromText(benchmark::State& state) {
  static const Repo repo;
  // The text is built once but parsed in every iteration, so the difference from the benchmark
  // above is the cost of parsing; this one does not check the event.
  const std::string text = payload_text(repo.cwd());
  for (auto _ : state) {
    auto payload = vesh::json::parse(text);
    auto e = vesh::AgentEvent::from_hook_payload(vesh::Agent::ClaudeCode, *payload);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_HookPayloadPreToolUseFromText)->Unit(benchmark::kMicrosecond);

}  // namespace

// Reading an object of many members whose keys were made to share one value
// of libstdc++'s std::hash, against one of as many ordinary keys of the same
// size: as the hook reads a payload (json::parse) and as the application
// reads an event line (AgentEvent::from_line). Arguments: crafted (0 or 1)
// and the number of keys; ./bench/core_bench --benchmark_filter=ObjectKeys
#include "core/events/event.h"
#include "core/util/json.h"
#include "tests/support/colliding_keys.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

namespace {

// The text of an object of `count` members with keys of 16 bytes, made once.
const std::string& object_text(bool crafted, std::size_t count) {
  static std::map<std::pair<bool, std::size_t>, std::string> made;
  std::string& text = made[{crafted, count}];
  if (text.empty())
    text = vesh::testing::json_object_of(crafted ? vesh::testing::colliding_keys(count)
                                                 : vesh::testing::ordinary_keys(count));
  return text;
}

void BM_ObjectKeysParse(benchmark::State& state) {
  const std::string& text = object_text(state.range(0) != 0, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto v = vesh::json::parse(text);
    if (!v || v->size() != static_cast<std::size_t>(state.range(1))) state.SkipWithError("not read whole");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ObjectKeysEventLine(benchmark::State& state) {
  const std::string line =
      R"({"agent":"claude-code","session_id":"s","cwd":"/tmp","kind":{"type":"tool_started","tool":"Bash","input":)" +
      object_text(state.range(0) != 0, static_cast<std::size_t>(state.range(1))) + "}}";
  for (auto _ : state) {
    auto e = vesh::AgentEvent::from_line(line);
    if (!e) state.SkipWithError(e.error().c_str());
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void key_counts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"crafted", "keys"})->Unit(benchmark::kMicrosecond);
  for (std::int64_t keys : {32, 80'000, 160'000})
    for (std::int64_t crafted : {0, 1}) b->Args({crafted, keys});
}

}  // namespace

BENCHMARK(BM_ObjectKeysParse)->Apply(key_counts);
BENCHMARK(BM_ObjectKeysEventLine)->Apply(key_counts);

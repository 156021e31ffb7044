// The turn digest on a long session's transcript, as the hook program reads it
// when a turn ends. The file is written once, before the first run.
#include "bench/transcript_corpus.h"

#include "core/events/digest.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Transcript {
 public:
  // A failure here throws inside the first call of transcript(), that is, inside the benchmark's
  // first use of it.
  Transcript() {
    std::string templ = (fs::temp_directory_path() / "vesh-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    path_ = dir_ / "session.jsonl";
    stats_ = vesh::bench::write_transcript(path_, 100'000'000);
    std::fprintf(stderr, "transcript: %.1f MB, %llu lines, %llu turns\n", stats_.bytes / 1e6,
                 static_cast<unsigned long long>(stats_.lines), static_cast<unsigned long long>(stats_.turns));
  }
  ~Transcript() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // stays.
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return path_; }
  const vesh::bench::CorpusStats& stats() const { return stats_; }

 private:
  fs::path dir_, path_;
  vesh::bench::CorpusStats stats_;
};

const Transcript& transcript() {
  // Built on the first call only, so the file is written once for all iterations and removed at
  // exit.
  static const Transcript t;
  return t;
}

void BM_ClaudeTurnDigest(benchmark::State& state) {
  const Transcript& t = transcript();
  for (auto _ : state) {
    auto d = vesh::digest::claude_turn_digest(t.path());
    // An empty digest or any other tool-call count stops the run with an error, so no timing of a
    // wrong result is reported.
    if (!d || d->tool_calls != 5) {
      state.SkipWithError("unexpected digest");
      break;
    }
    benchmark::DoNotOptimize(d);
  }
  // For example, 20 iterations over a 100 MB file report 2 GB, so the table shows throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.stats().bytes));
}
// Timed in milliseconds over at least two seconds of runs, measured against the 150 ms target in
// bench_main.cpp.
BENCHMARK(BM_ClaudeTurnDigest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Runs the core benchmarks and says, under the usual table, whether each one
// with a target met it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Targets in seconds per iteration, by benchmark name.
const std::map<std::string, double> kTargets = {
    {"BM_ClaudeTurnDigest", 150e-3},
    {"BM_HookPayloadPreToolUse", 50e-6},
};

class TargetReporter : public benchmark::ConsoleReporter {
 public:
  explicit TargetReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = kTargets.find(run.run_name.function_name);
      if (it == kTargets.end()) continue;
      double per_iter = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      verdicts_ += it->first + ": " + format(per_iter) + " per run, target under " + format(it->second) +
                   (per_iter < it->second ? " -- met\n" : " -- MISSED\n");
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fputs(verdicts_.c_str(), stdout);
  }

 private:
  static std::string format(double seconds) {
    char buf[32];
    if (seconds >= 1e-3) std::snprintf(buf, sizeof buf, "%.1f ms", seconds * 1e3);
    else std::snprintf(buf, sizeof buf, "%.1f us", seconds * 1e6);
    return buf;
  }
  std::string verdicts_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colour only on a terminal, so that saved figures stay readable.
  TargetReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

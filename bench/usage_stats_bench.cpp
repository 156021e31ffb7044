// The usage page's figures over a 180-day report with 5,000 sessions, as the
// page works them out on every change: ./bench/usage_stats_bench
// (target: under 5 ms a computation).
#include "app/dashboard/usage/usage_cards.h"
#include "app/dashboard/usage/usage_stats.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// 180 days ending today, oldest first: i = 0 is 179 days ago and i = 179 is today; cost cycles
// from 3.5 to 13.5 dollars, and the 5,000 sessions cost i % 37 dollars each.
vesh::VeshUsageReport report() {
  vesh::VeshUsageReport r;
  const QDate last = QDate::currentDate();
  for (int i = 0; i < 180; ++i) {
    vesh::VeshDayUsage d;
    d.day = vesh::kit::dayKey(last.addDays(i - 179)).toStdString();
    d.cost_usd = 3.5 + (i % 11);
    d.claude_tokens = 1'000'000 + std::uint64_t(i) * 977;
    d.codex_tokens = std::uint64_t(i % 5) * 12'000;
    d.cache_read_tokens = 700'000 + std::uint64_t(i % 13) * 1000;
    d.prompt_tokens = 900'000;
    r.days.push_back(d);
  }
  for (int i = 0; i < 5000; ++i) {
    vesh::VeshSessionUsage s;
    s.id = "session-" + std::to_string(i);
    s.title = "A session title of ordinary length";
    s.cost_usd = i % 37;
    r.sessions.push_back(std::move(s));
  }
  return r;
}

// The report is built once, outside the loop, so only the figures and the two derived series are
// timed; DoNotOptimize keeps the compiler from discarding them.
void compute(benchmark::State& state, vesh::kit::UsageRange range) {
  const auto r = report();
  const QDateTime now = QDateTime::currentDateTime();
  for (auto _ : state) {
    auto stats = vesh::dashboard::UsageStats::compute(&r, range, std::nullopt, now, QStringLiteral("en_US"));
    auto growth = vesh::dashboard::runningSpend(stats.current, now);
    auto tokens = vesh::dashboard::dailyTokens(stats.current, now);
    benchmark::DoNotOptimize(stats);
    benchmark::DoNotOptimize(growth);
    benchmark::DoNotOptimize(tokens);
  }
}

}  // namespace

// One case for each range, reported in milliseconds.
BENCHMARK_CAPTURE(compute, threeMonths, vesh::kit::UsageRange::threeMonths)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compute, sixMonths, vesh::kit::UsageRange::sixMonths)->Unit(benchmark::kMillisecond);

// The Qt application object is made before the benchmark library takes its own flags from the
// arguments.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Sorting the sessions table over 5,000 sessions by each key, both ways, as
// a press of a sort button does: ./bench/sessions_table_bench (target: under
// 10 ms a sort).
#include "app/dashboard/usage/sessions_table.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QList<vesh::app::SessionUsage> rows() {
  QList<vesh::app::SessionUsage> out;
  for (int i = 0; i < 5000; ++i) {
    vesh::app::SessionUsage r;
    r.id = QStringLiteral("session-%1").arg(i);
    r.lastMs = 1'750'000'000'000 - qint64(i % 977) * 60'000;
    r.costUsd = double(i % 113) / 7.0;
    r.tokens.total = quint64(i % 251) * 1000;
    out.append(r);
  }
  return out;
}

void sort(benchmark::State& state, vesh::dashboard::SortKey key, bool ascending) {
  const auto list = rows();
  const std::span<const vesh::app::SessionUsage> span(list.constData(), std::size_t(list.size()));
  for (auto _ : state) benchmark::DoNotOptimize(vesh::dashboard::sortedOrder(span, key, ascending));
}

// The whole press: sort, cut to 200 rows and reset the model.
void press(benchmark::State& state) {
  vesh::dashboard::SessionsTableModel model;
  model.setRecords(rows());
  int key = 0;
  for (auto _ : state) {
    model.press(key);
    key = (key + 1) % 3;
    benchmark::DoNotOptimize(model.rowCount());
  }
}

}  // namespace

BENCHMARK_CAPTURE(sort, date, vesh::dashboard::SortKey::date, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort, spendAscending, vesh::dashboard::SortKey::spend, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort, tokens, vesh::dashboard::SortKey::tokens, false)->Unit(benchmark::kMillisecond);
BENCHMARK(press)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Laying out the trend chart for a year of daily points: scale, marks,
// monotone curve and both path texts. Run: QT_QPA_PLATFORM=offscreen ./bench/kit_trend_bench
#include "app/kit/trend_scale.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::vector<vesh::kit::TrendSample> yearOfDays()
{
    std::vector<vesh::kit::TrendSample> samples;
    for (int i = 0; i < 365; ++i)
        samples.push_back({1'700'000'000.0 + i * 86400.0, 40 + 30 * std::sin(i / 9.0) + (i % 7) * 3});
    return samples;
}

void layout(benchmark::State &state, bool axes)
{
    vesh::kit::TrendScale scale;
    scale.setAxes(axes);
    scale.setHeight(240);
    scale.setSamples(yearOfDays());
    double width = 700;
    for (auto _ : state) {
        scale.setWidth(width); // a new width: the whole layout again
        benchmark::DoNotOptimize(scale.areaPath());
        width = width == 700 ? 701 : 700;
    }
}

void BM_TrendLayout365WithAxes(benchmark::State &state) { layout(state, true); }
void BM_TrendLayout365Bare(benchmark::State &state) { layout(state, false); }

BENCHMARK(BM_TrendLayout365WithAxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrendLayout365Bare)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

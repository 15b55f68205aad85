// The cursors' figures over a span of a million samples, for each kind of quantity:
// a magnitude read straight from the samples (current), the combined active power and
// the motor's efficiency. The window works them off in slices of 15 ms, so the time
// here says how many slices a whole-day span takes, not how long the window waits.
#include "analysis/CursorMeasurement.h"
#include "curves/CurveTable.h"
#include "support/ExampleRecording.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace keln;

constexpr std::uint64_t kSamples = 1'000'000;

const std::filesystem::path& dayRecording() {
    static test::TempDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = folder / "day.KLN";
        const RecordingHeader h = test::exampleHeader(kSamples * 0.0864f, 3600);
        const bool ok = test::writeRecordingFile(
            p, h, kSamples,
            [](std::uint64_t k) {
                return test::balancedSample(
                    15, static_cast<float>(-1.0 + 9.0 * (0.5 + 0.5 * std::sin(k * 1e-3))));
            },
            RecordingTrailer{});
        if (!ok) std::abort();
        return p;
    }();
    return path;
}

void BM_CursorFigures(benchmark::State& state) {
    const int curve = static_cast<int>(state.range(0));
    const std::filesystem::path& path = dayRecording();
    for (auto _ : state) {
        std::string error;
        const auto figures = CursorMeasurement::measure(path, 1, kSamples, curve, error);
        if (!figures) std::abort();
        benchmark::DoNotOptimize(figures->activeEnergyWh);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_CursorFigures)->Arg(0)->Arg(6)->Arg(kEfficiencyCurve)->Unit(benchmark::kMillisecond);

} // namespace

// Number text is produced for every value box after every frame and for every row of
// a data listing.
#include "acquisition/LiveReadout.h"
#include "base/NumberText.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FormatMeasured(benchmark::State& state) {
    float v = 0.001f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keln::formatMeasured(v));
        v += 1.37f;
    }
}
BENCHMARK(BM_FormatMeasured);

void BM_FormatShortest(benchmark::State& state) {
    float v = 0.001f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keln::formatShortest(v));
        v += 1.37f;
    }
}
BENCHMARK(BM_FormatShortest);

void BM_ReadoutTexts(benchmark::State& state) {
    keln::DerivedSample sample{10, 220, 5.4f, 10, 220, 3.79f, 10, 220, 0.818f, 6.6f, 1.25f, 0.5f};
    float elapsed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keln::readoutTexts(sample, elapsed));
        elapsed += 0.034f;
    }
}
BENCHMARK(BM_ReadoutTexts);

} // namespace

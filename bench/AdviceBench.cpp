// The replacement advice over a whole library against the verdict alone, for a recording
// of a million samples: the advice works from sums and a histogram of the output, so it
// should stay within 1.5 times the verdict. BM_AdviceOverVerdict prints the ratio.
#include "motor/ReplacementAdvice.h"
#include "recording/RecordingFile.h"
#include "support/EconomicFixture.h"
#include "support/ExampleRecording.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using namespace keln;

constexpr std::uint64_t kSamples = 1'000'000;

// A 7.5 kW motor whose load cycles through every zone, with stretches idle.
const std::filesystem::path& longRecording() {
    static test::TempDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = folder / "long.KLN";
        RecordingWriter w;
        RecordingHeader h = test::exampleHeader(kSamples * 0.0864f, 3600);
        h.motor = test::kEconomicMotor;
        if (!w.create(p) || !w.writeHeader(h)) std::abort();
        for (std::uint64_t k = 0; k < kSamples; ++k) {
            const float p1 =
                static_cast<float>(0.2 + 6.0 * (0.5 + 0.5 * std::sin(static_cast<double>(k) * 1e-3)));
            if (!w.appendSample({40, 400, p1, 0, 0, 0, 0, 0, 0})) std::abort();
        }
        if (!w.appendTrailer({}, {}) || !w.close()) std::abort();
        return p;
    }();
    return path;
}

// As many models as the library's codes of 380 V motors, all of 4 poles and at most the
// present motor's rated power, so that every one is worked out.
const MotorLibraryTable& wholeLibrary() {
    static const MotorLibraryTable table = [] {
        MotorLibraryTable t;
        for (int code = 1; code <= 4874; ++code) {
            const float pn = 5.5f + 2.0f * static_cast<float>(code % 1000) / 1000;
            t.rows.push_back(
                {"bench",
                 "M" + std::to_string(code),
                 code,
                 {4, pn, pn * 2.1f, 88 + static_cast<float>(code % 50) / 10, pn * 0.7f, pn * 0.04f, 380}});
        }
        return t;
    }();
    return table;
}

void BM_AdviceOverVerdict(benchmark::State& state) {
    const auto& path = longRecording();
    const MotorLibraryTable& library = wholeLibrary();
    using Clock = std::chrono::steady_clock;
    double verdict = 0, advised = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            RecordingReader reader;
            if (!reader.open(path)) std::abort();
            benchmark::DoNotOptimize(evaluateRecordingEconomics(reader, {}));
        }
        const auto t1 = Clock::now();
        {
            RecordingReader reader;
            if (!reader.open(path)) std::abort();
            const AdvisedVerdict a = evaluateWithAdvice(reader, {}, library, 3000);
            if (a.advice.candidates == 0) {
                state.SkipWithError("no candidate was worked out");
                return;
            }
            benchmark::DoNotOptimize(a);
        }
        const auto t2 = Clock::now();
        verdict += std::chrono::duration<double>(t1 - t0).count();
        advised += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["advice_over_verdict"] = advised / verdict;
}
BENCHMARK(BM_AdviceOverVerdict)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

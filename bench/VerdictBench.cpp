// The economic-operation verdict of a long recording against the bare work it cannot
// avoid: reading every sample and evaluating it as the analysis window does. The
// verdict should stay within twice that; BM_VerdictOverBare prints the ratios.
#include "app/AppState.h"
#include "motor/EconomicEvaluation.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using namespace keln;

constexpr std::uint64_t kSamples = 1'000'000;

// A day-long recording of a 7.5 kW motor: the load cycles through every zone, with
// stretches idle and generating.
const std::filesystem::path& longRecording() {
    static test::TempDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = folder / "long.KLN";
        RecordingWriter w;
        RecordingHeader h;
        h.startTime = 3600;
        h.duration = kSamples * 0.0864f;
        h.motor = {4, 7.5f, 15.4f, 87, 5.0f, 0.4f, 380};
        h.ctRed = h.ctBlue = h.ctYellow = 1;
        if (!w.create(p) || !w.writeHeader(h)) std::abort();
        for (std::uint64_t k = 0; k < kSamples; ++k) {
            const float p1 = static_cast<float>(-1.0 + 11.0 * (0.5 + 0.5 * std::sin(k * 1e-3)));
            if (!w.appendSample({40, 400, p1, -8, 400, 0.1f, 6, 400, 0.1f})) std::abort();
        }
        if (!w.appendTrailer({}, {}) || !w.close()) std::abort();
        return p;
    }();
    return path;
}

// Reads every sample and evaluates it, as the export and the analysis window must.
std::uint64_t readAndEvaluate(const std::filesystem::path& path) {
    RecordingReader reader;
    if (!reader.open(path)) std::abort();
    const RecordingHeader& header = reader.header();
    AppState state;
    beginRecordingEvaluation(state, header.motor);
    const std::uint64_t n = reader.sampleCount();
    std::vector<RawFrame> block;
    std::uint64_t running = 0;
    for (std::uint64_t first = 0; first < n; first += 4096) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(4096, n - first));
        if (!reader.readSamples(first, count, block)) std::abort();
        for (std::size_t i = 0; i < count; ++i) {
            const float elapsed = recordedSampleElapsed(first + i + 1, n, header.duration);
            DerivedSample sample{};
            std::copy(block[i].begin(), block[i].end(), sample.begin());
            RawFrame raw = block[i];
            running += EvaluateRecordedSample(state, header.startTime + elapsed, header.startTime, elapsed,
                                              sample, raw)
                           .motorState == MotorRunState::Running;
        }
    }
    return running;
}

EconomicVerdict verdictOf(const std::filesystem::path& path) {
    RecordingReader reader;
    if (!reader.open(path)) std::abort();
    return evaluateRecordingEconomics(reader, {});
}

int verdictCli(const std::filesystem::path& path) {
    const std::string command = "'" KELN_CLI_PATH "' verdict '" + path.string() + "' >/dev/null";
    return std::system(command.c_str());
}

void BM_ReadAndEvaluate(benchmark::State& state) {
    const auto& path = longRecording();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAndEvaluate(path));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_ReadAndEvaluate)->Unit(benchmark::kMillisecond);

void BM_Verdict(benchmark::State& state) {
    const auto& path = longRecording();
    for (auto _ : state)
        benchmark::DoNotOptimize(verdictOf(path));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_Verdict)->Unit(benchmark::kMillisecond);

// The same three, timed side by side in each iteration so that the machine's load
// falls on all of them alike: the core's verdict and keln-cli's (a process of its own,
// output included) over the bare read and evaluation.
void BM_VerdictOverBare(benchmark::State& state) {
    const auto& path = longRecording();
    using Clock = std::chrono::steady_clock;
    double bare = 0, core = 0, cli = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readAndEvaluate(path));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(verdictOf(path));
        const auto t2 = Clock::now();
        if (verdictCli(path) != 0) {
            state.SkipWithError("keln-cli verdict failed");
            return;
        }
        const auto t3 = Clock::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        core += std::chrono::duration<double>(t2 - t1).count();
        cli += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["verdict_over_bare"] = core / bare;
    state.counters["cli_verdict_over_bare"] = cli / bare;
}
BENCHMARK(BM_VerdictOverBare)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

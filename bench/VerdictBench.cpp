// The economic-operation verdict of a long recording against the bare work it cannot
// avoid: reading every sample and evaluating it as the analysis window does.
// BM_VerdictOverBare prints the ratios, BM_VerdictManyFiles the use of the cores.
#include "BenchSupport.h"

#include "app/AppState.h"
#include "motor/EconomicEvaluation.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using namespace keln;

constexpr std::uint64_t kSamples = 1'000'000;

const std::filesystem::path& longRecording() {
    static const std::filesystem::path path = bench::cachedRecording(kSamples);
    return path;
}

EconomicVerdict verdictOf(const std::filesystem::path& path) {
    RecordingReader reader;
    if (!reader.open(path)) std::abort();
    return evaluateRecordingEconomics(reader, {});
}

void BM_ReadAndEvaluate(benchmark::State& state) {
    const auto& path = longRecording();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readAndEvaluate(path));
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

// keln-cli verdict (a process of its own, output included) over the bare read and
// evaluation, in CPU seconds, interleaved so that the machine's load falls on both alike.
void BM_VerdictOverBare(benchmark::State& state) {
    const auto samples = static_cast<std::uint64_t>(state.range(0));
    const auto path = bench::cachedRecording(samples);
    const int rounds = samples >= 10'000'000 ? 3 : 5;
    std::vector<double> keln, bare;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double start = bench::processCpuSeconds();
            benchmark::DoNotOptimize(bench::readAndEvaluate(path));
            bare.push_back(bench::processCpuSeconds() - start);
            start = bench::childCpuSeconds();
            if (!bench::runCli("verdict " + bench::quoted(path) + " >/dev/null")) {
                state.SkipWithError("keln-cli verdict failed");
                return;
            }
            keln.push_back(bench::childCpuSeconds() - start);
        }
    }
    const double k = bench::median(keln), b = bench::median(bare);
    state.counters["cli_verdict_over_bare"] = k / b;
    bench::printMeasure("verdict " + std::to_string(samples), k, b);
}
BENCHMARK(BM_VerdictOverBare)->Arg(1'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kSecond);

// Many recordings in one call against one call each, in wall time: the one call should
// keep every core busy. Here "bare" is the calls one after another.
void BM_VerdictManyFiles(benchmark::State& state) {
    constexpr int kFiles = 40;
    const auto one = bench::cachedRecording(100'000);
    std::string all;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < kFiles; ++i) {
        const auto copy = one.parent_path() / ("verdict-" + std::to_string(i) + ".KLN");
        std::error_code error;
        if (!std::filesystem::exists(copy)) std::filesystem::copy_file(one, copy, error);
        files.push_back(copy);
        all += " " + bench::quoted(copy);
    }
    std::vector<double> together, apart;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            double start = bench::wallSeconds();
            if (!bench::runCli("verdict" + all + " >/dev/null")) {
                state.SkipWithError("keln-cli verdict failed");
                return;
            }
            together.push_back(bench::wallSeconds() - start);
            start = bench::wallSeconds();
            for (const auto& file : files)
                if (!bench::runCli("verdict " + bench::quoted(file) + " >/dev/null")) {
                    state.SkipWithError("keln-cli verdict failed");
                    return;
                }
            apart.push_back(bench::wallSeconds() - start);
        }
    }
    const double t = bench::median(together), a = bench::median(apart);
    state.counters["one_call_over_many"] = t / a;
    bench::printMeasure("verdict 40 files of 100000 in one call, wall (bare: 40 calls)", t, a);
}
BENCHMARK(BM_VerdictManyFiles)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

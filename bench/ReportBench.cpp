// keln-cli report (a process of its own, PDF written) against the bare read and
// evaluation of the same cached recording, in CPU seconds, interleaved so that the
// machine's load falls on both alike; with the peak memory of the report's process.
//   BM_ReportCurvePage  the curve page at 1 M and 10 M samples, and the fixed cost of
//                       the PDF set-up (a recording of 1 000 samples);
//   BM_ReportListing    the data listing per row: a listing of R rows against one of a
//                       single row (the fixed cost).
#include "BenchSupport.h"

#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace keln;

void BM_ReportCurvePage(benchmark::State& state) {
    const auto samples = static_cast<std::uint64_t>(state.range(0));
    const auto path = bench::cachedRecording(samples);
    test::TempDir dir;
    const std::string arguments = "report " + bench::quoted(path) + " --out " + bench::quoted(dir / "r.pdf");
    const int rounds = samples >= 10'000'000 ? 3 : 5;
    std::vector<double> keln, bare;
    double peak = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const double start = bench::processCpuSeconds();
            benchmark::DoNotOptimize(bench::readAndEvaluate(path));
            bare.push_back(bench::processCpuSeconds() - start);
            const bench::ChildRun run = bench::runCliMeasured(arguments + " 2>/dev/null");
            if (!run.ok) {
                state.SkipWithError("keln-cli report failed");
                return;
            }
            keln.push_back(run.cpuSeconds);
            peak = std::max(peak, run.peakMegabytes);
        }
    }
    const double k = bench::median(keln), b = bench::median(bare);
    state.counters["report_over_bare"] = k / b;
    state.counters["peak_MB"] = peak;
    bench::printMeasure("report curve page " + std::to_string(samples), k, b);
    std::printf("  peak memory of keln-cli report: %.1f MB\n", peak);
}
BENCHMARK(BM_ReportCurvePage)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(17'500'000) // a week-long recording (29 samples a second), 630 MB
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_ReportListing(benchmark::State& state) {
    const auto rows = static_cast<std::uint64_t>(state.range(0));
    const auto path = bench::cachedRecording(1'000'000);
    test::TempDir dir;
    auto listing = [&](std::uint64_t last) {
        return "report " + bench::quoted(path) + " --no-curves --listing 1-" + std::to_string(last) +
               " --out " + bench::quoted(dir / "l.pdf") + " 2>/dev/null";
    };
    std::vector<double> keln, fixed;
    double peak = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const bench::ChildRun one = bench::runCliMeasured(listing(1));
            const bench::ChildRun all = bench::runCliMeasured(listing(rows));
            if (!one.ok || !all.ok) {
                state.SkipWithError("keln-cli report --listing failed");
                return;
            }
            fixed.push_back(one.cpuSeconds);
            keln.push_back(all.cpuSeconds);
            peak = std::max(peak, all.peakMegabytes);
        }
    }
    const double k = bench::median(keln), f = bench::median(fixed);
    const double perRow = (k - f) / static_cast<double>(rows) * 1e6;
    state.counters["us_per_row"] = perRow;
    state.counters["peak_MB"] = peak;
    bench::printMeasure("report listing " + std::to_string(rows) + " rows (bare: a listing of 1 row)", k, f);
    std::printf("  %.1f us a row, peak memory %.1f MB\n", perRow, peak);
}
BENCHMARK(BM_ReportListing)->Arg(20'000)->Arg(200'000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

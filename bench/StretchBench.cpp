// Redrawing the cumulative box over a stretch of a recording of 10 M samples, from the
// summaries its load built: every stretch from the whole run down to a few hundred
// samples at places spread over the run, drawn into an offscreen picture box at 96 DPI
// as the analysis window draws it (grids, curve, header). The longest and the median
// redraw are reported, with the summaries' memory per sample.
#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "curves/CurveSummaries.h"
#include "curves/StretchDrawing.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/Twips.h"
#include "platform/RecordingSurface.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <time.h>

namespace {

using namespace keln;
using Clock = std::chrono::steady_clock;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Loaded {
    std::unique_ptr<AppState> state;
    CurveSummaries summaries;
};

// The recording loaded once, into boxes that keep only what they draw.
Loaded& loadedOf(std::uint64_t n) {
    static std::map<std::uint64_t, Loaded> loads;
    Loaded& loaded = loads[n];
    if (loaded.state) return loaded;
    const auto path = bench::cachedRecording(n);
    loaded.state = std::make_unique<AppState>(DataFolder(path.parent_path()));
    loaded.state->recordingPath = pathToUtf8(path);
    std::array<RecordingSurface, kCurveCount> surfaces;
    CurveBoxes boxes{};
    for (int c = 0; c < kCurveCount; ++c)
        boxes[c] = &surfaces[c];
    RecordingLoad load(*loaded.state, boxes, boxes);
    if (load.begin())
        while (load.step(std::chrono::seconds(10))) {
        }
    if (!load.done()) std::abort();
    loaded.summaries = load.summaries();
    return loaded;
}

void BM_StretchRedraw(benchmark::State& bench) {
    const auto n = static_cast<std::uint64_t>(bench.range(0));
    const bool fitted = bench.range(1) != 0;
    Loaded& loaded = loadedOf(n);
    PictureBox box(nullptr, QColor(192, 192, 192));
    box.resize(twipsToPixelsX(6135), twipsToPixelsY(1815));
    box.surface().print({"最大值"}); // fonts loaded, as in the window

    // Lengths from the whole run down to 200 samples, each at 20 places.
    std::vector<CurveStretch> stretches;
    std::mt19937_64 random(20);
    for (double length = static_cast<double>(n); length >= 200; length /= 4)
        for (int i = 0; i < 20; ++i) {
            const double from =
                std::uniform_real_distribution<double>(0, static_cast<double>(n) - length)(random);
            stretches.push_back({from, from + length});
        }
    std::vector<double> times, cpuTimes;
    std::vector<std::uint64_t> reads;
    const int curves[] = {0, 6, kEfficiencyCurve};
    for (auto _ : bench) {
        times.clear();
        cpuTimes.clear();
        reads.clear();
        double total = 0;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const int curve = curves[i % 3];
            std::string error;
            const auto start = Clock::now();
            const double cpuStart = threadCpuMs();
            const bool ok = drawCumulativeStretch(box.surface(), curve, stretches[i], fitted, loaded.state->loadedView(),
                                                  loaded.summaries, error, &reads.emplace_back());
            cpuTimes.push_back(threadCpuMs() - cpuStart);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!ok) bench.SkipWithError(error.c_str());
            times.push_back(ms);
            total += ms;
        }
        bench.SetIterationTime(total / 1000);
    }
    // The window draws a stretch in slices of its load's budget: the longest it holds the
    // event loop.
    double longestSlice = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        StretchDrawing drawing(box.surface(), curves[i % 3], stretches[i], fitted, loaded.state->loadedView(),
                               loaded.summaries);
        auto start = Clock::now();
        bool more = drawing.begin();
        while (more) {
            more = drawing.step(std::chrono::milliseconds(15));
            longestSlice = std::max(longestSlice,
                                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
        }
    }
    bench.counters["longest_slice_ms"] = longestSlice;
    bench.counters["redraws"] = static_cast<double>(times.size());
    bench.counters["longest_ms"] = *std::max_element(times.begin(), times.end());
    bench.counters["median_ms"] = bench::median(times);
    // On a shared machine a redraw may wait for a core: its CPU time is its own cost.
    bench.counters["longest_cpu_ms"] = *std::max_element(cpuTimes.begin(), cpuTimes.end());
    bench.counters["median_cpu_ms"] = bench::median(cpuTimes);
    const auto slowest = std::max_element(cpuTimes.begin(), cpuTimes.end()) - cpuTimes.begin();
    bench.counters["slowest_length"] =
        stretches[static_cast<std::size_t>(slowest)].to - stretches[static_cast<std::size_t>(slowest)].from;
    bench.counters["slowest_curve"] = curves[static_cast<std::size_t>(slowest) % 3];
    bench.counters["slowest_samples_read"] = static_cast<double>(reads[static_cast<std::size_t>(slowest)]);
    bench.counters["summary_bytes_per_sample"] =
        static_cast<double>(loaded.summaries.bytes()) / static_cast<double>(n);
}
BENCHMARK(BM_StretchRedraw)
    ->Args({10000000, 0})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

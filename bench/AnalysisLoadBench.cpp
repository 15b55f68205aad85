// The analysis window's recording load against the bare work it cannot avoid: a block
// read of every sample and its evaluation. The load adds the plotting of all ten
// cumulative curves into offscreen picture boxes at 96 DPI; the ratio of the two, the
// longest slice the load holds the event loop and the memory it keeps are reported.
#include "analysis/RecordingLoad.h"
#include "analysis/ui/Form3.h"
#include "app/AppState.h"
#include "motor/RecordingEvaluation.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/Twips.h"
#include "recording/RecordingFile.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <time.h>

namespace {

using namespace keln;
using Clock = std::chrono::steady_clock;

// A motor cycling between light and full load with noise and an occasional spike, so
// every column of the boxes holds a span and the efficiency curve has gaps.
const std::filesystem::path& recordingOf(std::uint64_t n) {
    static test::TempDir dir;
    static std::map<std::uint64_t, std::filesystem::path> files;
    auto& path = files[n];
    if (path.empty()) {
        path = dir.path() / ("R" + std::to_string(n) + ".KLN");
        RecordingHeader h;
        h.startTime = 3600;
        h.duration = static_cast<float>(n) / 29.0f;
        h.motor = test::exampleMotor();
        h.ctRed = h.ctBlue = h.ctYellow = 1;
        RecordingTrailer t;
        t.maxima.fill(400);
        t.minima.fill(0);
        test::writeRecordingFile(
            path, h, n,
            [](std::uint64_t k) {
                const float phase = static_cast<float>(k % 3000) / 3000.0f;
                float power =
                    phase < 0.1f ? 0.3f : 1.5f + 6 * phase + static_cast<float>(k * 7919 % 101) / 200;
                if (k % 9973 == 0) power = 9.5f;
                return test::balancedSample(4 + power * 1.6f, power);
            },
            t);
    }
    return path;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: the machine may be shared, and waiting for a core is not the
// load's cost.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The bare pass: block reads and EvaluateRecordedSample, nothing drawn. CPU seconds.
double bareSeconds(const std::filesystem::path& path) {
    const double start = cpuSeconds();
    RecordingReader reader;
    reader.open(path);
    AppState state{DataFolder(path.parent_path())};
    beginRecordingEvaluation(state, reader.header().motor);
    const std::uint64_t n = reader.sampleCount();
    const float duration = reader.header().duration, t0 = reader.header().startTime;
    std::vector<RawFrame> block;
    for (std::uint64_t first = 0; first < n; first += RecordingLoad::kBlockSamples) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(RecordingLoad::kBlockSamples, n - first));
        reader.readSamples(first, count, block);
        for (std::size_t i = 0; i < count; ++i) {
            const float elapsed = recordedSampleElapsed(first + i + 1, n, duration);
            std::copy(block[i].begin(), block[i].end(), state.currentSample.begin());
            EvaluateRecordedSample(state, t0 + elapsed, t0, elapsed, state.currentSample, state.frameValues);
        }
    }
    benchmark::DoNotOptimize(state.currentSample);
    return cpuSeconds() - start;
}

void BM_AnalysisLoad(benchmark::State& bench) {
    const auto n = static_cast<std::uint64_t>(bench.range(0));
    const auto& path = recordingOf(n);
    // A cumulative and a segment box for every curve, the supply's two included.
    std::array<std::unique_ptr<PictureBox>, 2 * kCurveCount> boxes;
    CurveBoxes cumulative{}, segment{};
    for (int i = 0; i < 2 * kCurveCount; ++i) {
        boxes[i] = std::make_unique<PictureBox>(nullptr, QColor(192, 192, 192));
        boxes[i]->resize(twipsToPixelsX(6135), twipsToPixelsY(1815));
        (i < kCurveCount ? cumulative[i] : segment[i - kCurveCount]) = &boxes[i]->surface();
    }
    AppState state{DataFolder(path.parent_path())};
    state.recordingPath = pathToUtf8(path);

    // The window has its fonts loaded long before a load prints the extremes.
    cumulative[0]->print({"最大值"});

    double bare = 0, load = 0, wall = 0, longest = 0, longestCpu = 0, grown = 0;
    for (auto _ : bench) {
        bare = bareSeconds(path);
        const double before = residentMegabytes();
        RecordingLoad loader(state, cumulative, segment);
        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        // The command's own handler (begin) holds the event loop as a slice does.
        // On a shared machine a slice may also wait for a core: its CPU time is what the
        // program itself holds the loop for.
        auto sliceStart = Clock::now();
        double sliceCpu = cpuSeconds();
        bool more = loader.begin();
        longest = seconds(Clock::now() - sliceStart);
        longestCpu = cpuSeconds() - sliceCpu;
        while (more) {
            sliceStart = Clock::now();
            sliceCpu = cpuSeconds();
            more = loader.step(Form3::kSliceBudget);
            longest = std::max(longest, seconds(Clock::now() - sliceStart));
            longestCpu = std::max(longestCpu, cpuSeconds() - sliceCpu);
            QApplication::processEvents();
        }
        load = cpuSeconds() - cpuStart;
        wall = seconds(Clock::now() - start);
        grown = residentMegabytes() - before;
        if (!loader.done()) bench.SkipWithError(loader.error().c_str());
        bench.SetIterationTime(wall);
    }
    bench.counters["bare_cpu_s"] = bare;
    bench.counters["load_cpu_s"] = load;
    bench.counters["load/bare"] = load / bare;
    bench.counters["longest_slice_ms"] = longest * 1000;
    bench.counters["longest_slice_cpu_ms"] = longestCpu * 1000;
    bench.counters["rss_growth_MB"] = grown;
    bench.counters["energy_tables_MB"] = 2.0 * 4 * static_cast<double>(n + 1) / (1024 * 1024);
    bench.counters["cpu_ns_per_sample"] = load * 1e9 / static_cast<double>(n);
}
BENCHMARK(BM_AnalysisLoad)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(2500000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

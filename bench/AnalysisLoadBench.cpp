// The analysis window's load against the bare work it cannot avoid: a block read of
// every sample and its evaluation (bench::readAndEvaluate). The real window is loaded
// offscreen by a click on 重绘曲线 and timed over whole event-loop turns, from the click
// until the last repaint after the load: the load's slices, the labels it updates and
// the repaints all count. A 1 ms timer probes the event loop meanwhile; the longest gap
// between its ticks is the longest time the window could not react. The memory the load
// takes at its peak is set against two tables of a 32-bit real a sample (what a table of
// each sample's active and reactive energy would take).
//
// Each size prints
//   MEASURE analysis load N: keln X s, bare Y s, ratio R
// (medians of interleaved runs: the load's wall time, as it reads and evaluates on a
// thread of its own, against the bare work's CPU seconds on one thread), the window
// thread's CPU seconds, and a line with the longest turn and the peak memory.
#include "BenchSupport.h"

#include "analysis/ui/AnalysisWindow.h"
#include "app/AppState.h"
#include "platform/MemoryReuse.h"
#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <time.h>

namespace {

using namespace keln;
using Clock = std::chrono::steady_clock;

// CPU time of this thread: the machine may be shared, and waiting for a core is not the
// program's cost. The window and its plotting run on this thread; the load reads and
// evaluates on a thread of its own.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A field of /proc/self/status in megabytes.
double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

// Sets the peak resident size back to the current one.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct LoadRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double longestGapMs = 0;    // between ticks of the probe, wall time
    double longestGapCpuMs = 0; // CPU time this thread took within such a gap
    double firstGapMs = 0;      // the gap that holds the click
    QString longestAt;          // the sample the window showed after the longest gap
    double peakGrowthMegabytes = 0;
    bool ok = false;
};

// One load in a window of its own, from the click on 重绘曲线 to the repaint after it.
LoadRun loadInWindow(const std::filesystem::path& path) {
    LoadRun run;
    auto state = std::make_unique<AppState>(DataFolder(path.parent_path()));
    state->recordingPath = pathToUtf8(path);
    ScriptedDialogs dialogs;
    auto form = std::make_unique<AnalysisWindow>(*state, dialogs);
    form->Load();
    form->show();
    QApplication::processEvents();
    auto* command2 = form->findChild<QPushButton*>(QStringLiteral("Command2"));
    auto* text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));

    resetPeakMemory();
    const double baseMegabytes = statusMegabytes("VmRSS");

    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double lastTick = wallSeconds(), lastTickCpu = threadCpuSeconds();
    double startCpu = 0, startWall = 0;
    bool clicked = false, firstGapTaken = false;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = wallSeconds(), nowCpu = threadCpuSeconds();
        const double gapMs = (now - lastTick) * 1000, gapCpuMs = (nowCpu - lastTickCpu) * 1000;
        lastTick = now;
        lastTickCpu = nowCpu;
        if (!clicked) return;
        if (gapCpuMs > run.longestGapCpuMs)
            run.longestAt = form->loading() ? text1->text() : QStringLiteral("the end");
        run.longestGapMs = std::max(run.longestGapMs, gapMs);
        run.longestGapCpuMs = std::max(run.longestGapCpuMs, gapCpuMs);
        if (!firstGapTaken) {
            run.firstGapMs = gapMs;
            firstGapTaken = true;
        }
        if (form->loading()) return;
        // The load is over: the repaints it asked for are part of it.
        probe.stop();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        run.cpuSeconds = threadCpuSeconds() - startCpu;
        run.wallSeconds = wallSeconds() - startWall;
        loop.quit();
    });
    QTimer::singleShot(5, [&] {
        startCpu = threadCpuSeconds();
        startWall = wallSeconds();
        clicked = true;
        QTest::mouseClick(command2, Qt::LeftButton);
    });
    probe.start();
    loop.exec();
    run.peakGrowthMegabytes = statusMegabytes("VmHWM") - baseMegabytes;
    run.ok = dialogs.messages().isEmpty() &&
             state->loaded.energyCheckpoints.size() == state->loaded.sampleCount / kEnergyCheckpointStep + 1;
    return run;
}

void BM_AnalysisLoad(benchmark::State& bench) {
    const auto n = static_cast<std::uint64_t>(bench.range(0));
    const auto path = bench::cachedRecording(n);
    const int rounds = n >= 10'000'000 ? 3 : 5;
    std::vector<double> keln, kelnCpu, bare, peak;
    double longestGap = 0, longestGapCpu = 0, firstGap = 0;
    QString longestAt;
    for (auto _ : bench) {
        for (int round = 0; round < rounds; ++round) {
            double start = threadCpuSeconds();
            benchmark::DoNotOptimize(bench::readAndEvaluate(path));
            bare.push_back(threadCpuSeconds() - start);
            const LoadRun run = loadInWindow(path);
            if (!run.ok) {
                bench.SkipWithError("the load failed");
                return;
            }
            keln.push_back(run.wallSeconds);
            kelnCpu.push_back(run.cpuSeconds);
            peak.push_back(run.peakGrowthMegabytes);
            longestGap = std::max(longestGap, run.longestGapMs);
            if (run.longestGapCpuMs > longestGapCpu) longestAt = run.longestAt;
            longestGapCpu = std::max(longestGapCpu, run.longestGapCpuMs);
            firstGap = std::max(firstGap, run.firstGapMs);
        }
    }
    const double k = bench::median(keln), b = bench::median(bare);
    const double tablesMegabytes = 2.0 * 4 * static_cast<double>(n + 1) / (1024 * 1024);
    const double peakMegabytes = *std::max_element(peak.begin(), peak.end());
    bench.counters["load_over_bare"] = k / b;
    bench.counters["longest_turn_ms"] = longestGap;
    bench.counters["longest_turn_cpu_ms"] = longestGapCpu;
    bench.counters["peak_MB"] = peakMegabytes;
    bench.counters["energy_tables_MB"] = tablesMegabytes;
    bench::printMeasure("analysis load " + std::to_string(n), k, b);
    bench::printMeasure("analysis load " + std::to_string(n) + ", the window thread's CPU", bench::median(kelnCpu), b);
    std::printf(
        "  longest turn %.1f ms (CPU %.1f ms, the longest at sample %s), first after the click %.1f ms; "
        "peak memory %.1f MB against two tables of a real a sample, %.1f MB: %.2f\n",
        longestGap, longestGapCpu, qPrintable(longestAt), firstGap, peakMegabytes, tablesMegabytes,
        peakMegabytes / tablesMegabytes);
    std::fflush(stdout);
}
BENCHMARK(BM_AnalysisLoad)
    ->Arg(1000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(17'500'000) // a week-long recording (29 samples a second), 630 MB
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // As the program does (windows/main.cpp).
    keln::keepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

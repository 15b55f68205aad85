// The survey window over a folder of 10 000 recordings (1000 samples each, hard links of
// one cached recording where the file system allows), offscreen: how soon the progress
// shows the number of recordings, the whole survey's wall time, the longest time the
// window could not react (a 1 ms timer probes the event loop, as in the analysis load's
// benchmark, in wall time and in the window thread's CPU time within such a gap), and how
// soon 取消 ends a survey under way, with the rows it keeps.
//
// Prints
//   MEASURE survey window N files: listed after X s, done after Y s, longest turn Z ms
//   MEASURE survey window cancel: ended X ms after the click, R of N rows kept
#include "BenchSupport.h"

#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "survey/ui/SurveyWindow.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <time.h>

namespace {

using namespace keln;

// CPU time of this thread, the window's: on a shared machine a gap in wall time may be
// another program's turn.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SurveyRun {
    double listedSeconds = -1; // the progress bar knows the count
    double endSeconds = 0;     // the survey is over (done, or cancelled)
    double clickSeconds = -1;  // 取消 was clicked
    double longestGapMs = 0;
    double longestGapCpuMs = 0;    // the most CPU time this thread took within one gap
    std::size_t longestAtRows = 0; // the rows in the table after the longest turn
    int rows = 0;
    int total = 0;
};

// One survey of the folder in a window of its own; cancelAt, when given, says after each
// probe whether to click 取消 now.
SurveyRun surveyInWindow(const std::filesystem::path& folder,
                         const std::function<bool(const SurveyWindow&)>& cancelAt) {
    SurveyRun run;
    AppState state{DataFolder(folder.parent_path())};
    ScriptedDialogs dialogs;
    SurveyWindow window(state, dialogs);
    window.resize(1100, 600);
    window.show();
    QApplication::processEvents();
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("SurveyProgress"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("CancelButton"));

    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    const double start = bench::wallSeconds();
    double lastTick = start, lastTickCpu = threadCpuSeconds();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = bench::wallSeconds();
        const double nowCpu = threadCpuSeconds();
        run.longestGapCpuMs = std::max(run.longestGapCpuMs, (nowCpu - lastTickCpu) * 1000);
        lastTickCpu = nowCpu;
        if ((now - lastTick) * 1000 > run.longestGapMs) {
            run.longestGapMs = (now - lastTick) * 1000;
            run.longestAtRows = window.done();
        }
        lastTick = now;
        if (run.listedSeconds < 0 && progress->maximum() > 1) run.listedSeconds = now - start;
        if (run.clickSeconds < 0 && cancelAt && cancelAt(window)) {
            run.clickSeconds = now - start;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        if (window.running()) return;
        run.endSeconds = now - start;
        probe.stop();
        loop.quit();
    });
    window.survey(QString::fromStdString(pathToUtf8(folder)));
    probe.start();
    loop.exec();
    run.rows = window.table()->model()->rowCount();
    run.total = progress->maximum();
    return run;
}

void BM_SurveyWindow(benchmark::State& bench) {
    const int count = static_cast<int>(bench.range(0));
    const auto folder =
        bench::folderOfCopies(bench::cachedRecording(1000), "survey-window-" + std::to_string(count), count);
    SurveyRun whole, cancelled;
    for (auto _ : bench) {
        whole = surveyInWindow(folder, {});
        // 取消 once a tenth of the rows are in.
        cancelled = surveyInWindow(folder, [count](const SurveyWindow& w) {
            return w.done() >= static_cast<std::size_t>(count / 10);
        });
    }
    bench.counters["done_s"] = whole.endSeconds;
    bench.counters["longest_turn_ms"] = whole.longestGapMs;
    bench.counters["longest_turn_cpu_ms"] = whole.longestGapCpuMs;
    bench.counters["cancel_ms"] = (cancelled.endSeconds - cancelled.clickSeconds) * 1000;
    std::printf("MEASURE survey window %d files: listed after %.3f s, done after %.2f s (%d rows), longest "
                "turn %.1f ms "
                "(with %zu rows in), of it at most %.1f ms of the window's CPU time\n",
                count, whole.listedSeconds, whole.endSeconds, whole.rows, whole.longestGapMs,
                whole.longestAtRows, whole.longestGapCpuMs);
    std::printf("MEASURE survey window cancel: ended %.1f ms after the click, %d of %d rows kept, longest "
                "turn %.1f ms "
                "(at most %.1f ms of CPU time)\n",
                (cancelled.endSeconds - cancelled.clickSeconds) * 1000, cancelled.rows, cancelled.total,
                cancelled.longestGapMs, cancelled.longestGapCpuMs);
    std::fflush(stdout);
}
BENCHMARK(BM_SurveyWindow)->Arg(10'000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// keln-cli report's work on a long recording (the curve page only) against the bare
// read and evaluation of the same file: the ratio, and the size of the PDF, whose
// curves are reduced to the pixel columns of its 600 dots per inch.
#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "report/ReportJob.h"
#include "report/ui/ReportOutput.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace keln;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A motor cycling between idling and full load with noise and rare spikes: every pixel
// column holds a span and the motor curves have gaps.
std::filesystem::path writeRecording(const test::TempDir& dir, std::uint64_t n) {
    const auto path = dir / "R.KLN";
    RecordingHeader h;
    h.duration = static_cast<float>(n) / 29.0f;
    h.motor = test::exampleMotor();
    h.ctRed = h.ctBlue = h.ctYellow = 1;
    RecordingTrailer t;
    t.maxima.fill(400);
    t.minima.fill(0);
    t.maxima[sample::PF] = 1;
    test::writeRecordingFile(
        path, h, n,
        [](std::uint64_t k) {
            const float phase = static_cast<float>(k % 3000) / 3000.0f;
            float power = phase < 0.1f ? 0.3f : 1.5f + 6 * phase + static_cast<float>(k * 7919 % 101) / 200;
            if (k % 9973 == 0) power = 9.5f;
            return test::balancedSample(4 + power * 1.6f, power);
        },
        t);
    return path;
}

void BM_ReportCurvePage(benchmark::State& bench) {
    const auto n = static_cast<std::uint64_t>(bench.range(0));
    test::TempDir dir;
    const auto recording = writeRecording(dir, n);
    const auto pdf = dir / "report.pdf";
    double bare = 0, report = 0;
    for (auto _ : bench) {
        {
            AppState state{DataFolder(dir.path())};
            state.recordingPath = pathToUtf8(recording);
            std::string error;
            const auto start = Clock::now();
            if (!evaluateRecording(state, error)) bench.SkipWithError(error.c_str());
            bare = seconds(Clock::now() - start);
        }
        AppState state{DataFolder(dir.path())};
        state.recordingPath = pathToUtf8(recording);
        const auto start = Clock::now();
        std::string error;
        QString reason;
        ReportRequest request;
        request.curvePage = true;
        ReportJob job(state, request);
        if (!evaluateRecording(state, error) || !job.prepare(error) ||
            !writeReportPdf(job, QString::fromStdString(pdf.string()), reason))
            bench.SkipWithError((error + reason.toStdString()).c_str());
        report = seconds(Clock::now() - start);
        bench.SetIterationTime(report);
    }
    bench.counters["bare_s"] = bare;
    bench.counters["report_s"] = report;
    bench.counters["report/bare"] = report / bare;
    bench.counters["pdf_kB"] = static_cast<double>(std::filesystem::file_size(pdf)) / 1024.0;
}
BENCHMARK(BM_ReportCurvePage)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// A recording made of any bytes, loaded as the analysis window loads it and printed as
// the report prints it, onto recording surfaces: scales, grids, labels and curves of
// any extremes, durations and samples must be drawn in bounded time (libFuzzer's
// timeout), without undefined behaviour (the sanitizers) and with every line's ends finite.
#include "FuzzSupport.h"

#include "analysis/RecordingLoad.h"
#include "analysis/SelectedSample.h"
#include "app/AppState.h"
#include "curves/StretchDrawing.h"
#include "platform/DataFolder.h"
#include "platform/RecordingSurface.h"
#include "report/ReportJob.h"

#include <chrono>
#include <cmath>

namespace {

using keln::fuzz::expect;
using Op = keln::RecordingSurface::Op;

void expectFiniteLines(const keln::RecordingSurface& surface) {
    for (const Op& op : surface.ops())
        if (op.kind == Op::Kind::Line)
            expect(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2) &&
                       std::isfinite(op.y2),
                   "every line drawn has finite ends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = keln::fuzz::scratch() / "draw.KLN";
    keln::fuzz::writeFile(path, keln::fuzz::textOf(data, size));

    keln::AppState state{keln::DataFolder(keln::fuzz::scratch().path())};
    state.recordingPath = keln::pathToUtf8(path);
    std::array<keln::RecordingSurface, keln::kCurveCount> cumulativeSurfaces, segmentSurfaces;
    keln::CurveBoxes cumulative{}, segment{};
    for (int c = 0; c < keln::kCurveCount; ++c) {
        cumulative[c] = &cumulativeSurfaces[c];
        segment[c] = &segmentSurfaces[c];
    }
    keln::RecordingLoad load(state, cumulative, segment);
    if (!load.begin()) return 0;
    while (load.step(std::chrono::seconds(1))) {
    }
    if (!load.done()) return 0;
    for (int c = 0; c < keln::kCurveCount; ++c)
        (void)keln::ShowCurveScaleLabels(state.curveScales[c], state.settings.runDuration, state.timeGridStep);
    const keln::SelectedSample selected =
        keln::showSelectedSample(state, (state.loaded.sampleCount + 1) / 2, 10, segment, cumulative);
    expect(selected.ok, "the loaded recording's middle sample can be shown");
    for (int c = 0; c < keln::kCurveCount; ++c) {
        expectFiniteLines(cumulativeSurfaces[c]);
        expectFiniteLines(segmentSurfaces[c]);
    }
    // A stretch drawn from the summaries, on the run's scale and on one fitted to it.
    const double n = static_cast<double>(state.loaded.sampleCount);
    for (int c = 0; c < keln::kCurveCount; ++c) {
        keln::RecordingSurface box(6135, 1815);
        std::string stretchError;
        expect(keln::drawCumulativeStretch(box, c, keln::clampStretch({n / 4, n * 3 / 4}, state.loaded.sampleCount),
                                           c % 2 == 0, state.loadedView(), load.summaries(), stretchError),
               "a loaded recording's stretch draws");
        expectFiniteLines(box);
    }

    state.settings.ctRed = state.settings.ctBlue = state.settings.ctYellow = 1;
        keln::ReportRequest request;
    request.curvePage = true;
    keln::ReportJob job(state, request);
    std::string error;
    if (!job.prepare(error)) return 0;
    keln::RecordingSurface page(12000, 17000);
    expect(job.printChosen(page, error), "a prepared report prints");
    expectFiniteLines(page);
    return 0;
}

// Recordings whose header or trailer hold values no instrument gives (a corrupted or
// hand-made file): the load, the selected sample and the report page must end, keep
// every curve inside its box, and derive the samples as usual.
#include "analysis/RecordingLoad.h"
#include "analysis/SelectedSample.h"
#include "app/AppState.h"
#include "platform/RecordingSurface.h"
#include "report/ReportJob.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace keln {
namespace {

using Op = RecordingSurface::Op;
// The NaN and infinity below go into header times, trailer extremes and samples, so one table
// covers every field through which a non-finite value could reach a scale or a drawn line.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every channel's maximum gets one value and every minimum another, so one call sets the recorded
// extremes of all curves; passing the same value twice gives each curve a span of zero, as in the
// first case.
RecordingTrailer uniformTrailer(float maximum, float minimum) {
    RecordingTrailer t;
    t.maxima.fill(maximum);
    t.minima.fill(minimum);
    return t;
}

// One hostile recording and what the load must make of it. trailerUnusable is checked both against
// load.trailerUnusable() and against the report page's notice, currentMax against the loaded I1
// maximum, and onScale demands at least one curve line in every box; a refused case stops at
// begin() with an error containing refusal.
struct HostileCase {
    const char* what;
    float startTime;
    std::vector<RawFrame> samples;
    std::optional<RecordingTrailer> trailer;
    bool trailerUnusable;
    float currentMax; // the largest I1 the load keeps
    bool onScale;     // the samples lie on the scales, so curves show
    float duration = 3600;
    bool refused = false; // a duration or start no run has: the load says so
    bool derived = true;  // samples far apart beyond any time step are not derived
    const char* refusal = "记录时长"; // what the refusal names
};

std::vector<HostileCase> hostileCases() {
    // huge has 5e6 A per channel; extreme sets two of the power slots (the third value of each I,
    // U, P triple) to plus and minus 3e38, near the ends of the float range.
    const RawFrame huge = test::balancedSample(5e6f, 18);
    const std::vector<RawFrame> ordinary = {test::balancedSample(20, 6), test::balancedSample(30, 20)};
    RawFrame extreme = test::balancedSample(10, 0);
    extreme[2] = 3e38f;
    extreme[5] = -3e38f;
    // The fields are positional, so the later cases spell out duration, refused, derived and
    // refusal in that order. Where the trailer is unusable (NaN or infinite), currentMax falls
    // back to the larger sample current, 30. A NaN start time is refused and named; a NaN,
    // infinite or negative duration is refused under the default refusal text. A duration of 3e38
    // still loads, but with derived false.
    return {
        {"huge equal extremes", 36000, {huge, huge, huge}, uniformTrailer(5e6f, 5e6f), false, 5e6f, false},
        {"extremes over the whole real range",
         36000,
         {extreme, extreme},
         uniformTrailer(3e38f, -3e38f),
         false,
         3e38f,
         false},
        {"huge samples without trailer", 36000, {huge, huge}, std::nullopt, false, 5e6f, false},
        {"trailer of NaN",
         36000,
         {test::balancedSample(20, 6), test::balancedSample(30, 20)},
         uniformTrailer(kNan, kNan),
         true,
         30,
         true},
        {"start time NaN",
         kNan,
         {test::balancedSample(20, 6), test::balancedSample(30, 20)},
         uniformTrailer(40, 0),
         false,
         40,
         true,
         3600,
         true,
         true,
         "开始时间"},
        {"duration NaN", 36000, ordinary, uniformTrailer(40, 0), false, 40, true, kNan, true},
        {"duration infinite", 36000, ordinary, uniformTrailer(40, 0), false, 40, true, kInf, true},
        {"duration negative", 36000, ordinary, uniformTrailer(40, 0), false, 40, true, -5, true},
        {"duration huge", 36000, ordinary, uniformTrailer(40, 0), false, 40, true, 3e38f, false, false},
        {"trailer of infinities", 36000, ordinary, uniformTrailer(kInf, -kInf), true, 30, true},
        {"samples of NaN without trailer",
         36000,
         {test::balancedSample(kNan, kNan), test::balancedSample(30, 20)},
         std::nullopt,
         false,
         30,
         true},
    };
}

// The CurveBoxes hold pointers into the two surface arrays, so every box the load or the selection
// draws into records its operations for later inspection.
class HostileRecordingTest : public ::testing::Test {
protected:
    HostileRecordingTest() {
        for (int c = 0; c < kCurveCount; ++c) {
            cumulative[c] = &cumulativeSurfaces[c];
            segment[c] = &segmentSurfaces[c];
        }
    }
    test::TempDir dir;
    std::array<RecordingSurface, kCurveCount> cumulativeSurfaces, segmentSurfaces;
    CurveBoxes cumulative{}, segment{};
};

// ASSERT inside this void helper returns from it, so a non-finite line ends the checks for that
// box only. Only lines of the curve's colour must lie between top and bottom; lines of other
// colours need only be finite.
void expectFiniteAndInside(const RecordingSurface& box, Color curve, double top, double bottom, bool shown) {
    int curveLines = 0;
    for (const Op& op : box.ops()) {
        if (op.kind != Op::Kind::Line) continue;
        ASSERT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2) &&
                    std::isfinite(op.y2));
        if (op.color != curve) continue;
        ++curveLines;
        EXPECT_GE(std::min(op.y1, op.y2), top);
        EXPECT_LE(std::max(op.y1, op.y2), bottom);
    }
    if (shown) {
        EXPECT_GT(curveLines, 0);
    }
}

TEST_F(HostileRecordingTest, LoadSelectionAndReportEndWithCurvesInTheirBoxes) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        RecordingHeader h;
        h.startTime = c.startTime;
        h.duration = c.duration;
        // Every case uses the same motor and current transformer settings, so the cases differ
        // only in times, samples and trailer.
        h.motor = {4, 22, 42, 90, 14, 0.59f, 380};
        h.ctRed = h.ctBlue = h.ctYellow = 1;
        const auto path = dir / "H.KLN";
        ASSERT_TRUE(test::writeRecordingFile(
            path, h, c.samples.size(), [&](std::uint64_t k) { return c.samples[k - 1]; }, c.trailer));

        AppState state{DataFolder(dir.path())};
        state.recordingPath = pathToUtf8(path);
        RecordingLoad load(state, cumulative, segment);
        // A refused recording must fail at begin() with the named field in its error; the rest of
        // that case is skipped.
        if (c.refused) {
            EXPECT_FALSE(load.begin());
            EXPECT_NE(load.error().find(c.refusal), std::string::npos) << load.error();
            continue;
        }
        ASSERT_TRUE(load.begin()) << load.error();
        // Each step gets a budget of one second and the loop runs until step() returns false;
        // done() then tells a finished load from a failed one.
        while (load.step(std::chrono::seconds(1))) {
        }
        ASSERT_TRUE(load.done()) << load.error();
        EXPECT_EQ(load.trailerUnusable(), c.trailerUnusable);
        EXPECT_FLOAT_EQ(state.loaded.recorded.maxima[sample::I1], c.currentMax);
        // However wild the extremes, every scale must come out finite, with top above bottom and a
        // positive step, and must still yield labels.
        for (const CurveScale& s : state.curveScales) {
            EXPECT_TRUE(std::isfinite(s.bottom) && std::isfinite(s.top) && s.step > 0 && s.top > s.bottom);
            const CurveScaleLabels labels = ShowCurveScaleLabels(s, state.settings.runDuration, state.timeGridStep);
            EXPECT_FALSE(labels.values.empty());
        }
        const SelectedSample shown = showSelectedSample(state, 1, 5, segment, cumulative);
        ASSERT_TRUE(shown.ok) << shown.error;
        for (int b = 0; b < kCurveCount; ++b) {
            expectFiniteAndInside(cumulativeSurfaces[b], kRed, kScaleTopY, kScaleBottomY, c.onScale);
            expectFiniteAndInside(segmentSurfaces[b], kGreen, kScaleTopY, kScaleBottomY, c.onScale);
        }
        // The samples run the motor whatever the header's start time.
        EXPECT_EQ(load.lastEvaluation().motorState != MotorRunState::NotDerived, c.derived);
        // Huge and NaN samples must not leave the total active energy infinite or NaN.
        EXPECT_TRUE(std::isfinite(state.loaded.totalActiveEnergy));

        ReportRequest request;
        request.curvePage = true;
        ReportJob job(state, request);
        std::string error;
        ASSERT_TRUE(job.prepare(error)) << error;
        RecordingSurface page(12000, 17000);
        ASSERT_TRUE(job.printChosen(page, error)) << error;
        // The curves come after the last box; each stays inside one of the six boxes.
        std::vector<Op> boxes, curves;
        // A rectangle clears the lines collected so far, so at the end curves holds only the lines
        // drawn after the last box.
        for (const Op& op : page.ops()) {
            if (op.kind == Op::Kind::Rectangle) {
                boxes.push_back(op);
                curves.clear();
            } else if (op.kind == Op::Kind::Line) {
                ASSERT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2) &&
                            std::isfinite(op.y2));
                curves.push_back(op);
            }
        }
        ASSERT_EQ(boxes.size(), 6u);
        if (c.onScale) {
            EXPECT_FALSE(curves.empty());
        }
        // Only the vertical extent is checked: a line counts as inside when its y range lies
        // within the y range of any one box.
        for (const Op& line : curves) {
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Op& box) {
                return std::min(line.y1, line.y2) >= box.y1 && std::max(line.y1, line.y2) <= box.y2;
            });
            EXPECT_TRUE(inside) << line.y1 << " " << line.y2;
        }
        // The unusable-trailer notice appears exactly once on a page for an unusable trailer, and
        // never otherwise.
        const auto texts = page.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(kTrailerUnusableText)),
                  c.trailerUnusable ? 1 : 0);
    }
}

} // namespace
} // namespace keln

/*
 * Tests how the visible stretch of a recording is zoomed, panned, clamped, labelled and drawn. The
 * first two tests call the stretch helpers directly and compare their results with worked numbers.
 * The fixture writes a synthetic 40000-sample recording, loads it with RecordingLoad to get its
 * summaries, and then evaluates every sample again to keep per-curve y values and motor-connect
 * flags. everySegment uses these to draw a reference picture sample by sample through a
 * ColumnReducer, and redLines reads the lines back from a RecordingSurface. The fixture tests
 * check that drawCurveStretch matches that reference, that the summaries stay within their byte
 * budget, that a changed file is reported, and that a stretch's value range comes from the
 * summaries.
 */
#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "curves/CurveStretch.h"
#include "curves/CurveSummaries.h"
#include "curves/StretchDrawing.h"
#include "platform/RecordingSurface.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace keln {
namespace {

using namespace std::chrono_literals;
using Op = RecordingSurface::Op;

// The helpers draw into a box 6000 wide, as stretchX(whole, 500) = 3000 shows, so x 3000 is its
// middle and 6000 its right edge. Stretches are in sample units from 0 to n.
TEST(CurveStretchTest, ZoomPanAndBandsStayInsideTheRun) {
    const std::uint64_t n = 1000;
    const CurveStretch whole = wholeRun(n);
    struct Case {
        const char* what;
        CurveStretch got;
        CurveStretch want;
    };
    // Zoom keeps the sample under x fixed: at x 3000 on {0,1000}, sample 500 stays and the width
    // becomes 1000 × 0.5 = 500, giving {250,750}. At an end, a stretch keeps its width and is held
    // inside the run: {100,300} panned by -1 moves 200 earlier and stops at {0,200}. Pan moves by
    // a fraction of the width, so 0.5 of 200 is 100. A run of two samples cannot hold the
    // four-sample minimum, so it stays whole.
    const Case cases[] = {
        {"zoom in ×0.5 at the middle", zoomStretch(whole, 0.5, 3000, n), {250, 750}},
        {"zoom in at the left edge keeps the edge", zoomStretch(whole, 0.5, 0, n), {0, 500}},
        {"zoom out past the run is the whole run", zoomStretch({100, 300}, 10, 3000, n), whole},
        {"zoom out near the end stops at it", zoomStretch({800, 1000}, 2, 6000, n), {600, 1000}},
        {"zoom in stops at four samples", zoomStretch({500, 508}, 0.01, 3000, n), {502, 506}},
        {"pan later by half", panStretch({100, 300}, 0.5, n), {200, 400}},
        {"pan earlier stops at 0", panStretch({100, 300}, -1, n), {0, 200}},
        {"pan later stops at the end", panStretch({900, 1000}, 0.5, n), {900, 1000}},
        {"band dragged right to left", stretchBetweenX({0, 1000}, 4500, 1500, n), {250, 750}},
        {"band within a stretch", stretchBetweenX({200, 400}, 0, 3000, n), {200, 300}},
        {"band beyond the box is cut at its edge", stretchBetweenX({200, 400}, -600, 9000, n), {200, 400}},
        {"cursors B before A", stretchOfSamples(700, 300, n), {300, 700}},
        {"cursors on one sample widen to four", stretchOfSamples(10, 10, n), {8, 12}},
        {"not finite is the whole run", clampStretch({std::nan(""), 3}, n), whole},
        {"a run of two samples", zoomStretch(wholeRun(2), 0.1, 3000, 2), wholeRun(2)},
    };
    // Both ends are checked for each case, and the case's text names the one that fails.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.got.from, c.want.from) << c.what;
        EXPECT_DOUBLE_EQ(c.got.to, c.want.to) << c.what;
    }
    // Places and samples.
    EXPECT_EQ(stretchX(whole, 500), 3000);
    // x is measured from the stretch's left end, so sample 250 lies at x 0 of {250,750}.
    EXPECT_EQ(stretchX({250, 750}, 250), 0);
    EXPECT_EQ(sampleAtStretchX({250, 750}, 3000, n), 500u);
    // An x left of the box clamps to the first sample, and samples are numbered from 1.
    EXPECT_EQ(sampleAtStretchX({0, 1000}, -50, n), 1u);
    // The start is rounded down and the end up, so the samples cover the whole stretch: 249.5
    // gives 249 and 750.2 gives 751. A start of 0 becomes sample 1.
    EXPECT_EQ(stretchSamples({249.5, 750.2}, n), (std::pair<std::uint64_t, std::uint64_t>{249, 751}));
    EXPECT_EQ(stretchSamples(whole, n), (std::pair<std::uint64_t, std::uint64_t>{1, 1000}));
}

// The run has 3600 samples over 3600 seconds. The unit moves from minutes to seconds as the
// stretch narrows, and the step follows the width: 5 min over an hour, 1 min over ten minutes, 1 s
// over ten seconds and 10 s over 120 s.
TEST(CurveStretchTest, TimeLabelsFollowTheStretchInTheUnitOfTheirWord) {
    // 3600 samples over an hour: a sample a second.
    struct Case {
        CurveStretch stretch;
        const char* unit;
        std::vector<std::string> texts;
        double firstLeft;
    };
    // firstLeft 400 is the plot's left edge. For {125,245} the first multiple of 10 s is 130,
    // which is 5 s into 120 s, so it sits 5/120 of the 6000-wide plot to the right of that edge.
    const Case cases[] = {
        {{0, 3600}, "分", {"0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55", "60"}, 400},
        {{600, 1200}, "分", {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}, 400},
        {{95, 105}, "秒", {"95", "96", "97", "98", "99", "100", "101", "102", "103", "104", "105"}, 400},
        // Grid lines at whole multiples of the step: the first lies inside the box.
        {{125, 245},
         "秒",
         {"130", "140", "150", "160", "170", "180", "190", "200", "210", "220", "230", "240"},
         400 + 6000.0 * 5 / 120},
    };
    for (const Case& c : cases) {
        const CurveScaleLabels labels = stretchScaleLabels({"A", 0, 10, 2}, c.stretch, 3600, 3600);
        EXPECT_EQ(labels.timeUnit, c.unit);
        std::vector<std::string> texts;
        for (const ScaleLabel& l : labels.times)
            texts.push_back(l.text);
        EXPECT_EQ(texts, c.texts) << c.stretch.from;
        ASSERT_FALSE(labels.times.empty());
        EXPECT_NEAR(labels.times.front().place, c.firstLeft, 1e-9);
        EXPECT_EQ(labels.values.size(), 6u); // the value scale is untouched
    }
    // 600..1200 s of a 3600 s run is 600/3600 = 16.7 %. The text for the whole run leaves out the
    // duration and the share.
    EXPECT_EQ(stretchText({600, 1200}, 3600, 3600),
              "显示 0:10:00.0 至 0:20:00.0（时长 0:10:00.0，全程的 16.7%）");
    EXPECT_EQ(stretchText({0, 3600}, 3600, 3600), "显示 0:00:00.0 至 1:00:00.0（全程）");
}

// The lines of a colour since the box was last cleared.
std::vector<Op> redLines(const RecordingSurface& s) {
    std::vector<Op> out;
    // A Clear empties the list, so only lines drawn after the last clear, the latest picture, are
    // returned.
    for (const Op& op : s.ops()) {
        if (op.kind == Op::Kind::Clear)
            out.clear();
        else if (op.kind == Op::Kind::Line && op.color == kRed)
            out.push_back(op);
    }
    return out;
}

// A spiky recording: noise, a lone spike every 997 samples, and the input power
// dipping below the motor's no-load power in bursts, so the efficiency and load-rate
// curves break in places and stay broken for whole leaves in others.
class CurveSummariesTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSamples = 40000;
    // Writes the recording and loads it in one-second slices until done, then evaluates every
    // sample again with the recording's motor to build the reference data.
    CurveSummariesTest() {
        for (int c = 0; c < kCurveCount; ++c) {
            cumulative[c] = &cumulativeSurfaces[c];
            segment[c] = &segmentSurfaces[c];
        }
        state.recordingPath = pathToUtf8(dir.path() / "R.KLN");
        RecordingHeader h;
        h.startTime = 3600;
        // kSamples / 29 seconds gives 29 samples a second.
        h.duration = kSamples / 29.0f;
        h.motor = test::exampleMotor();
        h.ctRed = h.ctBlue = h.ctYellow = 1;
        RecordingTrailer t;
        t.maxima.fill(60);
        t.minima.fill(0);
        EXPECT_TRUE(test::writeRecordingFile(dir.path() / "R.KLN", h, kSamples, sampleAt, t));
        RecordingLoad load(state, cumulative, segment);
        EXPECT_TRUE(load.begin());
        // step keeps returning true while work remains. Looping until it returns false drives the
        // load to its end, so done() can then be asserted.
        while (load.step(1s)) {
        }
        EXPECT_TRUE(load.done()) << load.error();
        summaries = load.summaries();
        // Every sample as the load evaluated it, for drawing every segment.
        RecordedSampleEvaluator evaluator(h.motor);
        for (std::uint64_t k = 1; k <= kSamples; ++k) {
            const RecordedSampleEvaluation e =
                evaluator.evaluateStored(sampleAt(k), k, state.loaded.sampleCount, state.loaded.duration, h.startTime);
            ys.push_back(curveYs(e.sample, e.operatingPoint, state.curveScales, state.loaded.channels));
            // On the motor curves, sample k joins sample k-1 only when the motor runs at k's
            // power. Sample 1 never joins.
            motorConnects.push_back(k > 1 && evaluator.motor().runsAt(e.sample[sample::P]));
        }
    }
    static RawFrame sampleAt(std::uint64_t k) {
        // noise = (k·7919 mod 101)/50 lies between 0 and 2, so power runs from 3 to 5 and current
        // from 10 to 16 outside the bursts. Where k mod 5000 < 700, the power alternates 0.2
        // (every third sample) and 1.0. Samples with k mod 9000 in 8001..8999 hold 0.1, and every
        // 997th sample carries a 55 A spike.
        const auto noise = static_cast<float>(k * 7919 % 101) / 50.0f;
        float power = 3 + noise;
        if (k % 5000 < 700) power = (k % 3 == 0) ? 0.2f : 1.0f; // flickering about the no-load power
        if (k % 9000 > 8000) power = 0.1f;                      // stopped for a while
        float current = 10 + noise * 3;
        if (k % 997 == 0) current = 55; // a lone spike
        return test::balancedSample(current, power);
    }
    // Builds the reference: every sample of the stretch at its own x through a ColumnReducer, on a
    // box of the same size and pixel width the tests use. The first sample always starts a new
    // line. On the efficiency and load-rate curves, a line also breaks where motorConnects is
    // false. ys and motorConnects hold sample k at index k-1.
    std::vector<Op> everySegment(int curve, const CurveStretch& stretch, double pixelWidth) const {
        RecordingSurface box(6135, 1815);
        box.setPixelWidth(pixelWidth);
        ColumnReducer reducer(&box, kRed, curveClip());
        const auto [k0, k1] = stretchSamples(stretch, kSamples);
        const bool motor = curve == kEfficiencyCurve || curve == kLoadRateCurve;
        for (std::uint64_t k = k0; k <= k1; ++k)
            reducer.add(stretchX(stretch, static_cast<double>(k)), ys[k - 1][curve],
                        k != k0 && (!motor || motorConnects[k - 1]));
        reducer.flush();
        return redLines(box);
    }

    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    std::array<RecordingSurface, kCurveCount> cumulativeSurfaces, segmentSurfaces;
    CurveBoxes cumulative{}, segment{};
    CurveSummaries summaries;
    std::vector<CurveYs> ys;
    std::vector<std::uint8_t> motorConnects;
};

// Compares only the end points of the lines, in order, not their colour or pen.
bool sameLines(const std::vector<Op>& a, const std::vector<Op>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2)
            return false;
    return true;
}

TEST_F(CurveSummariesTest, AnyStretchDrawsAsEverySegmentDoes) {
    ASSERT_TRUE(summaries.complete());
    // The stretches include fractional ends, the very end of the run, a four-sample stretch, and
    // one that spans the stop at 8001..8999 and the flicker before it.
    const CurveStretch stretches[] = {
        wholeRun(kSamples), {0, 20000},     {1234.5, 38765.25}, {4900, 5900},
        {12345.7, 12500.1}, {39990, 40000}, {100, 104},         {7777.7, 9100},
    };
    std::string error;
    // The two pixel widths change how many samples fall into one column.
    for (double pixelWidth : {15.0, 7.5}) {
        for (const CurveStretch& stretch : stretches) {
            for (int curve :
                 {0, 6, kPowerFactorCurve, kEfficiencyCurve, kLoadRateCurve, kCurrentUnbalanceCurve}) {
                RecordingLeaves leaves(state.loadedView(), summaries, curve);
                ASSERT_TRUE(leaves.open(error)) << error;
                RecordingSurface box(6135, 1815);
                box.setPixelWidth(pixelWidth);
                ASSERT_TRUE(drawCurveStretch(box, curve, stretch, summaries, leaves, error)) << error;
                const std::vector<Op> want = everySegment(curve, stretch, pixelWidth);
                EXPECT_FALSE(want.empty());
                EXPECT_TRUE(sameLines(redLines(box), want))
                    << "curve " << curve << " stretch " << stretch.from << ".." << stretch.to << " pixel "
                    << pixelWidth << ": " << redLines(box).size() << " lines against " << want.size();
            }
        }
    }
    // Columns of a thousand samples read only the leaves at their edges.
    RecordingLeaves counted(state.loadedView(), summaries, 0);
    ASSERT_TRUE(counted.open(error));
    RecordingSurface box(6135, 1815);
    // 6135 / 150 gives about 41 columns of about 976 samples each. Reading fewer than a fifth of
    // the samples shows that a column's interior is taken from the summaries.
    box.setPixelWidth(150);
    ASSERT_TRUE(drawCurveStretch(box, 0, wholeRun(kSamples), summaries, counted, error));
    EXPECT_LT(counted.samplesRead(), kSamples / 5);

    // Where the motor stops and starts again inside a column, the efficiency curve breaks
    // there; the break is drawn from the summaries too, not read from the file.
    std::uint64_t read[2] = {};
    for (const int curve : {0, kEfficiencyCurve}) {
        RecordingLeaves leaves(state.loadedView(), summaries, curve);
        ASSERT_TRUE(leaves.open(error));
        RecordingSurface wide(6135, 1815);
        // 6135 / 1500 gives about 4 columns over the 4150 samples of {5800,9950}.
        wide.setPixelWidth(1500); // four columns, the stops at 8001 and 9000 inside them
        ASSERT_TRUE(drawCurveStretch(wide, curve, {5800, 9950}, summaries, leaves, error));
        read[curve == 0 ? 0 : 1] = leaves.samplesRead();
    }
    // Equal read counts for the current curve and the efficiency curve show that the efficiency's
    // breaks cost no extra reads.
    EXPECT_EQ(read[1], read[0]);
}

TEST_F(CurveSummariesTest, FitsTheirBudgetAndReportAChangedFile) {
    // Two bytes a sample for every curve together.
    EXPECT_LE(summaries.bytes(), 2 * kSamples);
    // The recording grew after the load: the drawing says so instead of drawing wrong.
    test::writeRecordingFile(dir.path() / "R.KLN", RecordingHeader{}, kSamples + 10, sampleAt, std::nullopt);
    RecordingLeaves leaves(state.loadedView(), summaries, 0);
    std::string error;
    EXPECT_FALSE(leaves.open(error));
    EXPECT_NE(error.find("重绘曲线"), std::string::npos) << error;
}

TEST_F(CurveSummariesTest, FittedScaleComesFromTheStretchValues) {
    // Samples 100..400 hold no spike of 55 A beyond 997: only noise 10..16 A.
    const auto [low, high] = curveValueRange(summaries, 0, {128, 896}, state.curveScales);
    // The bounds leave 0.1 around the noise range of 10 to 16 A. 128..896 lies before the first
    // spike at 997.
    EXPECT_GE(low, 9.9f);
    EXPECT_LE(high, 16.1f);
    const auto [wholeLow, wholeHigh] = curveValueRange(summaries, 0, wholeRun(kSamples), state.curveScales);
    // The whole run includes the 55 A spikes.
    EXPECT_NEAR(wholeHigh, 55, 0.01);
    (void)wholeLow;
    const CurveScale fitted = valueScaleFor(low, high);
    // mappingOnto takes a y on the curve's drawn scale to the fitted scale, so 10 and 16 must land
    // where the fitted scale itself places them.
    const YMapping map = mappingOnto(drawnScale(0, state.curveScales), fitted);
    EXPECT_NEAR(map(valueY(10, state.curveScales[0])), valueY(10, fitted), 1e-3);
    EXPECT_NEAR(map(valueY(16, state.curveScales[0])), valueY(16, fitted), 1e-3);
}

} // namespace
} // namespace keln

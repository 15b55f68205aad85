#include "app/AppState.h"
#include "curves/CurvePlot.h"
#include "platform/RecordingSurface.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace keln {
namespace {

using Op = RecordingSurface::Op;

std::vector<Op> linesOf(const RecordingSurface& s) {
    std::vector<Op> out;
    for (const Op& op : s.ops())
        if (op.kind == Op::Kind::Line) out.push_back(op);
    return out;
}

class CurvePlotTest : public ::testing::Test {
protected:
    CurvePlotTest() {
        for (int c = 0; c < kCurveCount; ++c) {
            boxes[c] = &surfaces[c];
            state.curveScales[c] = {"", 0, 120, 20};
        }
        state.motor.parameters = test::exampleMotor();
        state.motor.valid = true;
    }
    std::array<RecordingSurface, kCurveCount> surfaces;
    CurveBoxes boxes{};
    AppState state{DataFolder("unused")};
};

TEST_F(CurvePlotTest, FirstSamplePlacesThePenSecondDrawsFromOneStep) {
    // Few samples: each lies in a column of its own, so every segment is one line.
    CumulativePlotter plotter(boxes);
    plotter.reset(4);
    DerivedSample s{};
    s[sample::I1] = -60; // drawn at its magnitude
    s[sample::P] = -30;  // drawn signed
    s[sample::PF] = -0.5f;
    MotorOperatingPoint point{60, 90, 5};
    state.curveScales[6] = {"", -60, 120,
                            20}; // the power's scale reaches below 0: its curves stay in the box
    plotter.plot(1, curveYs(s, point, state.curveScales, {true, true, true}), true);
    plotter.flush();
    for (const auto& box : surfaces)
        EXPECT_TRUE(linesOf(box).empty());

    s[sample::I1] = 120;
    plotter.plot(2, curveYs(s, point, state.curveScales, {true, true, true}), true);
    plotter.flush();
    for (int c = 0; c < kCurveCount; ++c) {
        const auto drawn = linesOf(surfaces[c]);
        ASSERT_EQ(drawn.size(), 1u) << c;
        EXPECT_EQ(drawn[0].x1, 1500);
        EXPECT_EQ(drawn[0].x2, 3000);
        EXPECT_EQ(drawn[0].color, kRed);
    }
    const auto current = linesOf(surfaces[0])[0];
    EXPECT_FLOAT_EQ(current.y1, 1600 - 1400 * 60.0f / 120);
    EXPECT_FLOAT_EQ(current.y2, 200);
    EXPECT_FLOAT_EQ(linesOf(surfaces[6])[0].y1, 1600 - 1400 * (-30.0f + 60) / 180);
    EXPECT_FLOAT_EQ(linesOf(surfaces[7])[0].y1, 1600 - 1400 * 0.5f); // full scale 1, not the stored top
    EXPECT_FLOAT_EQ(linesOf(surfaces[8])[0].y1, 1600 - 1400 * 90.0f / 120);
    EXPECT_FLOAT_EQ(linesOf(surfaces[9])[0].y1, 1600 - 1400 * 60.0f / 120);
}

TEST_F(CurvePlotTest, EfficiencyAndLoadRateOnlyTowardSamplesAboveNoLoad) {
    EXPECT_TRUE(state.motor.runsAt(0.46f));
    EXPECT_FALSE(state.motor.runsAt(0.45f)); // equal to the no-load power
    EXPECT_FALSE(state.motor.runsAt(-3));
    state.motor.valid = false;
    EXPECT_FALSE(state.motor.runsAt(5));

    // Drawn, gap, gap, drawn: the pen still moves through the gap.
    CumulativePlotter plotter(boxes);
    plotter.reset(5);
    const bool gate[] = {true, true, false, false, true};
    for (int k = 1; k <= 5; ++k) {
        DerivedSample s{};
        plotter.plot(k, curveYs(s, {10.0f * k, 10.0f * k, 1}, state.curveScales, {true, true, true}),
                     gate[k - 1]);
    }
    plotter.flush();
    EXPECT_EQ(linesOf(surfaces[0]).size(), 4u);
    // The supply's unbalance curves are drawn throughout, running or not.
    EXPECT_EQ(linesOf(surfaces[kVoltageUnbalanceCurve]).size(), 4u);
    EXPECT_EQ(linesOf(surfaces[kCurrentUnbalanceCurve]).size(), 4u);
    for (int c : {kEfficiencyCurve, kLoadRateCurve}) {
        const auto drawn = linesOf(surfaces[c]);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].x1, 1200);
        EXPECT_EQ(drawn[0].x2, 2400);
        EXPECT_EQ(drawn[1].x1, 4800);
        EXPECT_EQ(drawn[1].x2, 6000);
        EXPECT_FLOAT_EQ(drawn[1].y1, 1600 - 1400 * 40.0f / 120);
    }
}

TEST_F(CurvePlotTest, ManySamplesCostAFewLinesPerColumn) {
    // 100 000 samples over 400 columns of 15 twips, with a spike in the middle.
    CumulativePlotter plotter(boxes);
    const std::uint64_t n = 100000;
    plotter.reset(n);
    for (std::uint64_t k = 1; k <= n; ++k) {
        DerivedSample s{};
        s[sample::I1] = k == n / 2 ? 119.0f : static_cast<float>(k % 7);
        plotter.plot(k, curveYs(s, {}, state.curveScales, {true, true, true}), true);
        if (k % 1000 == 0) plotter.flush();
    }
    plotter.flush();
    const auto drawn = linesOf(surfaces[0]);
    EXPECT_LE(drawn.size(), 3u * 400 + 200); // a span and an entry per column, redrawn spans at flushes
    double top = 1600, right = 0;
    for (const Op& op : drawn) {
        top = std::min({top, op.y1, op.y2});
        right = std::max({right, op.x1, op.x2});
    }
    EXPECT_FLOAT_EQ(top, 1600 - 1400 * 119.0f / 120); // the spike stays
    EXPECT_GT(right, 6000 - 15);                      // into the last column
}

TEST_F(CurvePlotTest, ExtremesHeader) {
    state.loaded.recorded.maxima[sample::I1] = 12.5f;
    state.loaded.recorded.minima[sample::I1] = 0;
    state.loaded.recorded.maxima[sample::PF] = 0.92f;
    state.loaded.recorded.minima[sample::PF] = -0.5f;
    state.loaded.derived.efficiencyMax = 91.25f;
    state.loaded.derived.efficiencyMin = 0;
    state.loaded.derived.unbalanceMax = {0.004146354f, 37.5f};
    state.loaded.derived.unbalanceMin = {0, 1.2345f};
    printCurveHeaders(boxes, state.loaded);
    EXPECT_EQ(surfaces[0].texts(),
              (std::vector<std::string>{"    最大值", " 12.5 ", " A", "最小值", " 0 ", " A"}));
    EXPECT_EQ(surfaces[7].texts(),
              (std::vector<std::string>{"    最大值", " .92 ", "", "最小值", "-.5 ", ""}));
    EXPECT_EQ(surfaces[8].texts(),
              (std::vector<std::string>{"    最大值", " 91.25 ", " %", "最小值", " 0 ", " %"}));
    // The unbalances to the thousandth of a per cent, not in the ten curves' number form.
    EXPECT_EQ(surfaces[kVoltageUnbalanceCurve].texts(),
              (std::vector<std::string>{"    最大值", " 0.004", " %", "最小值", " 0.000", " %"}));
    EXPECT_EQ(surfaces[kCurrentUnbalanceCurve].texts(),
              (std::vector<std::string>{"    最大值", " 37.500", " %", "最小值", " 1.235", " %"}));
    // "最小值" stands at column 40.
    for (const Op& op : surfaces[0].ops()) {
        if (op.kind == Op::Kind::Text && op.text == "最小值") {
            EXPECT_EQ(op.x1, 39 * surfaces[0].averageCharWidth());
        }
    }
}

} // namespace
} // namespace keln

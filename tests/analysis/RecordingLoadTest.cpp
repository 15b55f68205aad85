/*
 * Writes small recordings into a temporary folder, loads them through RecordingLoad into an
 * AppState, and checks both the state it fills and what it draws. The fixture points every curve
 * box at an in-memory RecordingSurface, so each Line, Clear and text op can be inspected
 * afterwards. A load is begin() followed by step() until it returns false, then done(); the
 * selection tests then call showSelectedSample, which redraws the segment boxes with a marker and
 * fills the displayed values and state.currentSample. Unloadable files must fail at begin() and
 * leave every box cleared, and the sample number typed into a query is parsed and clamped by
 * clampSampleNumber.
 */
#include "analysis/RecordingLoad.h"
#include "analysis/SelectedSample.h"
#include "app/AppState.h"
#include "app/StateLoad.h"
#include "base/NumberText.h"
#include "platform/RecordingSurface.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace keln {
namespace {

using namespace std::chrono_literals;
using Op = RecordingSurface::Op;

// The lines of a colour since the box was last cleared.
std::vector<Op> linesOf(const RecordingSurface& s, Color color) {
    // Tests that reload into the same fixture draw into the same surfaces again; restarting at
    // each Clear keeps earlier drawings from being counted.
    std::vector<Op> out;
    for (const Op& op : s.ops()) {
        if (op.kind == Op::Kind::Clear)
            out.clear();
        else if (op.kind == Op::Kind::Line && op.color == color)
            out.push_back(op);
    }
    return out;
}

// The start time and the current transformer settings are fixed; each test picks the duration, and
// duration divided by sample count is the time per sample, for example 100 s over 100 samples is
// one second each.
RecordingHeader header(float duration, MotorParameters motor = test::exampleMotor()) {
    RecordingHeader h;
    h.startTime = 3600;
    h.duration = duration;
    h.motor = motor;
    h.ctRed = h.ctBlue = h.ctYellow = 1;
    return h;
}

// All channels default to 0..400, then the three currents, the active power and the power factor
// maximum are overridden with the values a test needs.
RecordingTrailer trailer(float maxI, float minI, float maxP, float minP) {
    RecordingTrailer t;
    t.maxima.fill(400);
    t.minima.fill(0);
    t.maxima[sample::I1] = t.maxima[sample::I2] = t.maxima[sample::I3] = maxI;
    t.minima[sample::I1] = t.minima[sample::I2] = t.minima[sample::I3] = minI;
    t.maxima[sample::P] = maxP;
    t.minima[sample::P] = minP;
    t.maxima[sample::PF] = 1;
    return t;
}

class RecordingLoadTest : public ::testing::Test {
protected:
    RecordingLoadTest() {
        for (int c = 0; c < kCurveCount; ++c) {
            cumulative[c] = &cumulativeSurfaces[c];
            segment[c] = &segmentSurfaces[c];
        }
        state.recordingPath = pathToUtf8(dir.path() / "R.KLN");
    }
    std::filesystem::path file() const { return dir.path() / "R.KLN"; }
    // A refusal at begin() returns false at once; otherwise the load runs in one-second steps
    // until it stops, and done() reports whether it finished.
    bool loadAll(RecordingLoad& load) {
        if (!load.begin()) return false;
        while (load.step(1s)) {
        }
        return load.done();
    }

    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    std::array<RecordingSurface, kCurveCount> cumulativeSurfaces, segmentSurfaces;
    CurveBoxes cumulative{}, segment{};
};

TEST_F(RecordingLoadTest, LoadFillsTheStateAndDrawsEveryBox) {
    // 360 s of 10 kW over three samples: 1000 W·h at the end.
    ASSERT_TRUE(test::writeRecordingFile(
        file(), header(360), 3, [](std::uint64_t k) { return test::balancedSample(20.0f + k, 10); },
        trailer(23, 21, 10, 10)));
    RecordingLoad load(state, cumulative, segment);
    ASSERT_TRUE(loadAll(load)) << load.error();
    EXPECT_FALSE(load.withoutTrailer());
    EXPECT_EQ(state.loaded.sampleCount, 3u);
    EXPECT_EQ(state.settings.runDuration, 360);
    EXPECT_EQ(state.motor.parameters, test::exampleMotor());
    EXPECT_TRUE(state.motor.valid);
    EXPECT_EQ(state.timeGridStep, 30);
    // Trailer currents 21..23 A give a scale from 21 to 24 with step 1: the bottom stays on the
    // minimum and the top lies above the maximum.
    EXPECT_EQ(state.curveScales[0], (CurveScale{" A", 21, 24, 1}));
    EXPECT_EQ(state.curveScales[7], (CurveScale{"", 0, 1.00001f, 0.2f}));
    EXPECT_EQ(state.curveScales[8], (CurveScale{" %", 0, 120, 20}));
    EXPECT_FLOAT_EQ(state.loaded.totalActiveEnergy, 1000);
    EXPECT_GT(state.loaded.derived.efficiencyMax, 80);
    EXPECT_EQ(state.loaded.derived.efficiencyMin, state.loaded.derived.efficiencyMax); // one load throughout
    EXPECT_EQ(load.lastEvaluation().motorState, MotorRunState::Running);
    EXPECT_FLOAT_EQ(load.lastElapsed(), 360);

    for (int c = 0; c < kCurveCount; ++c)
        EXPECT_EQ(linesOf(cumulativeSurfaces[c], kRed).size(), 2u) << c; // three samples, two segments
    EXPECT_EQ(cumulativeSurfaces[0].texts(),
              (std::vector<std::string>{"    最大值", " 23 ", " A", "最小值", " 21 ", " A"}));
    // The efficiency box labels its maximum with formatPrinted of the derived efficiency, not with
    // a trailer value.
    EXPECT_EQ(cumulativeSurfaces[8].texts().at(1), formatPrinted(state.loaded.derived.efficiencyMax));
}

TEST_F(RecordingLoadTest, SelectedSampleSegmentsAndMarkers) {
    // Sample k carries k A, so each point's y tells its number.
    const std::uint64_t n = 100;
    ASSERT_TRUE(test::writeRecordingFile(
        file(), header(100), n,
        [](std::uint64_t k) { return test::balancedSample(static_cast<float>(k), 10); },
        trailer(100, 1, 10, 10)));
    RecordingLoad load(state, cumulative, segment);
    ASSERT_TRUE(loadAll(load));

    struct Case {
        std::uint64_t k, half;
        std::uint64_t first, last;
        double markerX;
    };
    // The window is k ± half clipped to 1..n, and points are spaced 6000 / (2·half) apart starting
    // at one spacing. For k = 50, half = 10: samples 40..60, spacing 300, and k is the 11th point,
    // so x = 3300; for k = 1, half = 5: samples 1..6 and x = 600.
    const Case cases[] = {
        {1, 5, 1, 6, 600},       // the cross on the first point
        {100, 5, 95, 100, 3600}, // on the last
        {50, 10, 40, 60, 3300},
        {30, 20, 10, 50, 3150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(segmentRange(c.k, c.half, n), (SegmentRange{c.first, c.last}));
        const SelectedSample shown = showSelectedSample(state, c.k, c.half, segment, cumulative);
        ASSERT_TRUE(shown.ok) << shown.error;
        EXPECT_DOUBLE_EQ(shown.markerX, c.markerX);
        const auto green = linesOf(segmentSurfaces[0], kGreen);
        ASSERT_EQ(green.size(), c.last - c.first);
        EXPECT_DOUBLE_EQ(green.front().x1, 6000.0 / (2 * c.half));
        EXPECT_DOUBLE_EQ(green.back().x2, 6000.0 / (2 * c.half) * static_cast<double>(c.last - c.first + 1));
        // The marker's y is the selected sample's value placed on curve 0's scale with valueY;
        // since sample k carries k A, that value is k.
        const float kY = valueY(static_cast<float>(c.k), state.curveScales[0]);
        EXPECT_FLOAT_EQ(shown.markerY[0], kY);
        // The cross is two white lines, 200 units wide and 200 units tall, centred on the marker.
        const auto white = linesOf(segmentSurfaces[0], kWhite);
        ASSERT_EQ(white.size(), 2u);
        EXPECT_DOUBLE_EQ(white[0].x1, c.markerX - 100);
        EXPECT_DOUBLE_EQ(white[0].x2, c.markerX + 100);
        EXPECT_FLOAT_EQ(white[1].y1, kY - 100);
        EXPECT_EQ(shown.display.values[0], formatMeasured(static_cast<float>(c.k)));
        // With 100 s over 100 samples, each sample is one second, so selecting sample k sets the
        // elapsed time to k seconds.
        EXPECT_FLOAT_EQ(state.elapsedTime, static_cast<float>(c.k));
    }

    // A recording shorter than the segment.
    ASSERT_TRUE(test::writeRecordingFile(
        file(), header(3), 3, [](std::uint64_t k) { return test::balancedSample(static_cast<float>(k), 10); },
        trailer(3, 1, 10, 10)));
    ASSERT_TRUE(loadAll(load));
    const SelectedSample shown = showSelectedSample(state, 2, 5, segment, cumulative);
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(shown.markerX, 1200);
    const auto green = linesOf(segmentSurfaces[3], kGreen);
    ASSERT_EQ(green.size(), 2u);
    EXPECT_EQ(green[0].x1, 600);
    EXPECT_EQ(green[1].x2, 1800);
}

TEST_F(RecordingLoadTest, SelectedSampleEnergiesAreThoseOfTheWholeEvaluation) {
    // The power changes every sample, so the running mean does; some samples cannot be
    // combined (their energies stay those of the sample before) and one overflows.
    const std::uint64_t n = 3 * kEnergyCheckpointStep + 40;
    // Every 97th sample carries 1e30 A, sample 300 carries NaN, and odd samples have a negated I1;
    // the power varies with k % 13, so the running energies change at almost every sample.
    auto frame = [](std::uint64_t k) {
        if (k % 97 == 0) return test::balancedSample(1e30f, 10);
        if (k == 300) return test::balancedSample(std::numeric_limits<float>::quiet_NaN(), 10);
        RawFrame f = test::balancedSample(20, 3.0f + static_cast<float>(k % 13));
        if (k % 2) f[sample::I1] = -f[sample::I1]; // the reactive power's sign follows the current's
        return f;
    };
    ASSERT_TRUE(test::writeRecordingFile(file(), header(5000), n, frame, trailer(1e30f, 20, 20, 0)));
    // Indexed by sample number, so element 0 stays unused; loadIntoState visits every sample of a
    // full evaluation and gives the reference energies.
    std::vector<std::array<float, 2>> whole(n + 1);
    std::string error;
    SampleFunction visit([&](std::uint64_t k, const RecordedSampleEvaluation& e) {
        whole[k] = {e.sample[sample::ActiveEnergy], e.sample[sample::ReactiveEnergy]};
        return true;
    });
    ASSERT_TRUE(loadIntoState(state, error, "分析", {}, &visit)) << error;
    // The last sample must still change the energy, or comparing at n would not tell n apart from
    // n - 1.
    ASSERT_NE(whole[n][0], whole[n - 1][0]);

    RecordingLoad load(state, cumulative, segment);
    ASSERT_TRUE(loadAll(load)) << load.error();
    // The chosen samples sit on both sides of the checkpoint steps, on an overflowing sample (291
    // is 3 × 97), on the NaN sample and right after it, and at the end.
    for (std::uint64_t k :
         {std::uint64_t{1}, kEnergyCheckpointStep - 1, kEnergyCheckpointStep, kEnergyCheckpointStep + 1,
          std::uint64_t{291}, std::uint64_t{300}, std::uint64_t{301}, 2 * kEnergyCheckpointStep, n - 1, n}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(showSelectedSample(state, k, 5, segment, cumulative).ok);
        // Exact equality: the energies of a selected sample must match the full evaluation's float
        // for float.
        EXPECT_EQ(state.currentSample[sample::ActiveEnergy], whole[k][0]);
        EXPECT_EQ(state.currentSample[sample::ReactiveEnergy], whole[k][1]);
    }
}

TEST_F(RecordingLoadTest, MotorFrameCases) {
    // Generating, between 0 and the no-load power, running, and back to running.
    // All power on one channel, so that 0.45 kW is exactly the no-load power.
    const float powers[] = {-2.1f, 0.3f, 6, 0.45f};
    const auto onePhase = [&](std::uint64_t k) {
        return RawFrame{20, 380, powers[k - 1], 0, 380, 0, 0, 380, 0};
    };
    // All power is on channel 1, so each entry of powers is the total input power of its sample.
    ASSERT_TRUE(test::writeRecordingFile(file(), header(4), 4, onePhase, trailer(10, 10, 6, -2.1f)));
    RecordingLoad load(state, cumulative, segment);
    ASSERT_TRUE(loadAll(load));

    // A negative input power means generating: a red caption, empty motor values, and the power
    // shown with a separated minus sign.
    SelectedSample shown = showSelectedSample(state, 1, 5, segment, cumulative);
    EXPECT_EQ(shown.display.motorCaption, "电动机处于发电状态");
    EXPECT_EQ(shown.display.motorCaptionColor, kRed);
    EXPECT_EQ(shown.display.motorValues, (std::array<std::string, 3>{}));
    EXPECT_EQ(shown.display.inputPower, "- 2.100");
    EXPECT_EQ(shown.display.values[sample::P], "- 2.100");

    shown = showSelectedSample(state, 2, 5, segment, cumulative);
    EXPECT_EQ(shown.display.motorCaption, "输入功率 小于 空载功率");
    EXPECT_EQ(shown.display.motorValues, (std::array<std::string, 3>{" 0.000", " 0.000", " 0.000"}));

    // Only a running motor gets a black caption and the operating point's load rate among the
    // motor values.
    shown = showSelectedSample(state, 3, 5, segment, cumulative);
    EXPECT_EQ(shown.display.motorCaption, "电动机运行数据");
    EXPECT_EQ(shown.display.motorCaptionColor, kBlack);
    EXPECT_EQ(shown.display.motorValues->at(2), formatMeasured(state.operatingPoint.loadRate));

    shown = showSelectedSample(state, 4, 5, segment, cumulative); // equal to the no-load power
    EXPECT_EQ(shown.display.motorCaption, "输入功率 小于 空载功率");

    // Without motor data: the caption says so and the motor boxes keep what they showed.
    MotorParameters partial = test::exampleMotor();
    // A zero no-load current makes the motor parameters incomplete, so the loaded motor is not
    // valid.
    partial.noLoadCurrent = 0;
    // The rated loss set here must survive the reload, which shows a load without valid motor data
    // leaves it alone.
    state.motor.ratedLoss = 1.25f;
    ASSERT_TRUE(test::writeRecordingFile(file(), header(4, partial), 4, onePhase, trailer(10, 10, 6, -2.1f)));
    ASSERT_TRUE(loadAll(load));
    EXPECT_FALSE(state.motor.valid);
    EXPECT_EQ(state.motor.ratedLoss, 1.25f);
    EXPECT_EQ(load.lastEvaluation().motorState, MotorRunState::NoMotorData);
    EXPECT_EQ(state.loaded.derived.efficiencyMax, 0);
    EXPECT_EQ(state.loaded.derived.efficiencyMin, 0);
    shown = showSelectedSample(state, 3, 5, segment, cumulative);
    EXPECT_EQ(shown.display.motorCaption, "无电机参数或参数不全");
    EXPECT_FALSE(shown.display.motorValues);
    // Without motor data the efficiency segment box gets no curve.
    EXPECT_TRUE(linesOf(segmentSurfaces[kEfficiencyCurve], kGreen).empty());
}

TEST_F(RecordingLoadTest, RecordingWithoutClosingRecordsIsLoadedWhole) {
    const std::uint64_t n = 5000;
    ASSERT_TRUE(test::writeRecordingFile(
        file(), header(500), n,
        [](std::uint64_t k) { return test::balancedSample(k == 777 ? -31.5f : 10.0f + k % 3, 6); },
        std::nullopt));
    RecordingLoad load(state, cumulative, segment);
    ASSERT_TRUE(load.begin());
    EXPECT_TRUE(load.withoutTrailer());
    EXPECT_FALSE(load.scalesFixed()); // the extremes come first
    while (load.step(1s)) {
    }
    ASSERT_TRUE(load.done());
    EXPECT_EQ(state.loaded.sampleCount, n);
    EXPECT_EQ(load.samplesDone(), n);
    // Sample 777 carries -31.5 A, so the magnitude outranks the 10..12 A of the other samples.
    EXPECT_EQ(state.loaded.recorded.maxima[sample::I1], 31.5f); // the magnitude, as a run keeps it
    EXPECT_EQ(state.loaded.recorded.minima[sample::I1], 10);
    EXPECT_EQ(state.loaded.recorded.maxima[sample::U1], 380);
    EXPECT_FLOAT_EQ(state.loaded.recorded.maxima[sample::P], 6);
    // Without a trailer the scale is built from the extremes found in the samples: a maximum of
    // 31.5 A gives a top of 35.
    EXPECT_EQ(state.curveScales[0].top, 35);
    // The recorded maximum of the active energy channel equals the final total, as expected for
    // energy that only rises here.
    EXPECT_FLOAT_EQ(state.loaded.recorded.maxima[sample::ActiveEnergy], state.loaded.totalActiveEnergy);
}

TEST_F(RecordingLoadTest, UnloadableRecordingsAreReportedAndDrawNothing) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [] {}, "不存在"},
        {"no samples", [&] { test::writeRecordingFile(file(), header(10), 0, {}, trailer(0, 0, 0, 0)); },
         "没有数据"},
        {"duration 0",
         [&] {
             test::writeRecordingFile(
                 file(), header(0), 2, [](std::uint64_t) { return test::balancedSample(1, 1); },
                 trailer(1, 1, 1, 1));
         },
         "时长为 0"},
        {"damaged",
         [&] {
             test::writeRecordingFile(
                 file(), header(10), 2, [](std::uint64_t) { return test::balancedSample(1, 1); },
                 trailer(1, 1, 1, 1));
             // Twenty bytes are appended after the file writeRecordingFile produced, which the
             // load must report as damaged.
             std::filesystem::resize_file(file(), std::filesystem::file_size(file()) + 4 * 5);
         },
         "已损坏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so the "missing" case finds nothing and each other case
        // starts from its own file.
        std::filesystem::remove(file());
        c.make();
        RecordingLoad load(state, cumulative, segment);
        EXPECT_FALSE(load.begin());
        EXPECT_NE(load.error().find(c.reason), std::string::npos) << load.error();
        EXPECT_NE(load.error().find(pathToUtf8(file())), std::string::npos);
        EXPECT_FALSE(load.running());
        for (const auto& box : cumulativeSurfaces) {
            // Even a refused load must leave every cumulative box cleared, not showing the
            // previous recording.
            EXPECT_EQ(box.ops().back().kind, Op::Kind::Clear);
        }
    }
}

// Text is trimmed and rounded half to even (2.5 gives 2, 3.5 gives 4), then clamped to 1..count;
// non-numeric or empty text gives 1, exponents are accepted, and 0.5 becomes 1 through the clamp.
TEST(SampleNumberTest, QueryTextIsRoundedAndClamped) {
    struct Case {
        const char* text;
        std::uint64_t count;
        std::uint64_t k;
    };
    const Case cases[] = {
        {"0", 500, 1},           {"-5", 500, 1},        {"99999", 500, 500}, {"2.5", 500, 2},
        {"3.5", 500, 4},         {"abc", 500, 1},       {"", 500, 1},        {" 17 ", 500, 17},
        {"35000", 40000, 35000}, {"1e9", 40000, 40000}, {"0.5", 500, 1},     {"2500000", 2500000, 2500000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampSampleNumber(c.text, c.count), c.k) << c.text;
}

} // namespace
} // namespace keln

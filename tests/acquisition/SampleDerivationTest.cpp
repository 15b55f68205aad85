/*
 * Checks how a sample's three-phase totals are derived from a frame: the live form with its run
 * statistics and energy, the recorded form that limits channel powers in place, transformer ratios
 * applied first, and arithmetic failures reported by error number with their messages.
 */
#include "acquisition/SampleDerivation.h"
#include "app/AppState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keln {
namespace {

// Holds one frame and the totals both forms should give; pfMagnitude is the live form's power
// factor, and pfSigned is the recorded form's, which is negative in exactly the cases marked
// lagging.
struct DerivationCase {
    const char* name;
    RawFrame scaled;
    float p, q, s, pfMagnitude, pfSigned;
    bool lagging;
};

TEST(SampleDerivation, LiveAndRecordedForms) {
    // Three channels of 10 A at 220 V give S = 6.6 kVA; with P = 5.4 kW the power factor is 0.818
    // and Q = √(6.6² − 5.4²) = 3.795. Negative currents flip Q. 3.0 kW on a 2.2 kVA channel counts
    // as 2.2, and generating gives Q = √(4.84 − 3.24) = 1.265.
    const DerivationCase cases[] = {
        {"three channels", {10, 220, 1.8f, 10, 220, 1.8f, 10, 220, 1.8f}, 5.4f, 3.794734f, 6.6f, 0.8181818f, 0.8181818f, false},
        {"negative currents", {-10, 220, 1.8f, -10, 220, 1.8f, -10, 220, 1.8f}, 5.4f, -3.794734f, 6.6f, 0.8181818f, -0.8181818f, true},
        {"power limited to apparent", {10, 220, 3.0f, 0, 0, 0, 0, 0, 0}, 2.2f, 0, 2.2f, 1, 1, false},
        {"all currents zero", {0, 220, 0.5f, 0, 220, 0, 0, 220, 0}, 0, 0, 0, 1, 1, false},
        {"generating", {10, 220, -1.8f, 0, 0, 0, 0, 0, 0}, -1.8f, 1.264911f, 2.2f, 0.8181818f, -0.8181818f, true},
    };
    for (const DerivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        resetRunStatistics(state.run.statistics);
        DerivedSample live{};
        std::copy(c.scaled.begin(), c.scaled.end(), live.begin());
        RawFrame frame{};
        const LiveFrameOutcome outcome = processLiveFrame(state.run.statistics, 0, live, frame);
        EXPECT_EQ(outcome.errorNumber, 0);
        EXPECT_EQ(outcome.lagging, c.lagging);
        EXPECT_FLOAT_EQ(live[sample::P], c.p);
        EXPECT_NEAR(live[sample::Q], c.q, 1e-6);
        EXPECT_FLOAT_EQ(live[sample::S], c.s);
        EXPECT_FLOAT_EQ(live[sample::PF], c.pfMagnitude);
        EXPECT_EQ(frame, c.scaled); // the live form leaves the channel values unlimited
        EXPECT_EQ(live[sample::I1], c.scaled[0]);

        DerivedSample recorded{};
        std::copy(c.scaled.begin(), c.scaled.end(), recorded.begin());
        RawFrame values = c.scaled;
        // CombinePhasePowers changes values as well as recorded: the limited case's 3.0 kW must
        // come back no larger than 10 × 220 / 1000 = 2.2.
        CombinePhasePowers(recorded, values);
        EXPECT_FLOAT_EQ(recorded[sample::P], c.p);
        EXPECT_FLOAT_EQ(recorded[sample::PF], c.pfSigned);
        EXPECT_FLOAT_EQ(recorded[sample::S], c.s);
        EXPECT_LE(std::fabs(values[2]), std::fabs(c.scaled[0] * c.scaled[1] / 1000) + 1e-6f); // limited in place
    }
}

TEST(SampleDerivation, StatisticsAndEnergy) {
    AppState state;
    resetRunStatistics(state.run.statistics);
    const RawFrame first = {-10, 220, 1.8f, 10, 220, 1.8f, 10, 220, 1.8f};
    DerivedSample sample{};
    std::copy(first.begin(), first.end(), sample.begin());
    RawFrame frame{};
    processLiveFrame(state.run.statistics, 12, sample, frame);
    // The first sample sets each maximum and minimum; all but active power as magnitudes.
    for (int k = 0; k < 12; ++k) {
        // Active power keeps its sign, while every other quantity, such as the −10 A current, is
        // kept as its magnitude; this is why maxima[0] is 10.
        const float v = k == sample::P ? sample[k] : std::fabs(sample[k]);
        EXPECT_EQ(state.run.statistics.extremes.maxima[k], v) << k;
        EXPECT_EQ(state.run.statistics.extremes.minima[k], v) << k;
    }
    EXPECT_EQ(state.run.statistics.extremes.maxima[0], 10.0f);

    // A mean of 10 kW over 36 s is 0.1 kWh, whatever the individual samples were.
    resetRunStatistics(state.run.statistics);
    for (float p : {8.0f, 12.0f, 10.0f}) {
        // Only the third channel's power is set, and 100 A × 200 V = 20 kVA never limits it, so P
        // runs 8, 12, 10 for a mean of 10 kW; 10 kW × 36 s / 3600 gives 0.1 kWh.
        DerivedSample s{0, 0, 0, 0, 0, 0, 100, 200, p};
        processLiveFrame(state.run.statistics, 36, s, frame);
        sample = s;
    }
    EXPECT_FLOAT_EQ(state.run.statistics.energy.activeEnergy, 0.1f);
    EXPECT_FLOAT_EQ(sample[sample::ActiveEnergy], 0.1f);
    EXPECT_EQ(state.run.statistics.energy.powerSampleCount, 3);
    EXPECT_EQ(state.run.statistics.extremes.maxima[sample::P], 12.0f);
    EXPECT_EQ(state.run.statistics.extremes.minima[sample::P], 8.0f);
}

TEST(SampleDerivation, RatiosScaleBeforeTheDerivation) {
    DerivedSample sample{};
    // The first ratio scales currents, the second scales voltages, and both scale power: 0.3 × 2 ×
    // 10 = 6 and 1.8 × 5 × 100 = 900.
    applyTransformerRatios({1.5f, 220, 0.3f, 10, 220, 1.8f, 0, 0, -1}, 2, 10, sample);
    EXPECT_EQ(sample[0], 3.0f);
    EXPECT_EQ(sample[1], 2200.0f);
    EXPECT_FLOAT_EQ(sample[2], 6.0f);
    applyTransformerRatios({10, 220, 1.8f, 10, 220, 1.8f, 10, 220, 1.8f}, 5, 100, sample);
    EXPECT_EQ(sample[3], 50.0f);
    EXPECT_EQ(sample[4], 22000.0f);
    EXPECT_FLOAT_EQ(sample[5], 900.0f);
}

TEST(SampleDerivation, ArithmeticFailuresCarryTheirErrorNumbers) {
    AppState state;
    resetRunStatistics(state.run.statistics);
    const float huge = std::numeric_limits<float>::max();
    // Current × voltage of two float maxima overflows, so the call stops before the sample is
    // counted.
    DerivedSample sample{huge, huge, 1, 0, 0, 0, 0, 0, 0};
    RawFrame frame{};
    const LiveFrameOutcome outcome = processLiveFrame(state.run.statistics, 1, sample, frame);
    EXPECT_EQ(outcome.errorNumber, kErrorOverflow);
    EXPECT_EQ(state.run.statistics.energy.powerSampleCount, 0); // later steps were skipped
    EXPECT_EQ(receiveErrorMessage(kErrorOverflow), "其它错误，错误号：6！");
    EXPECT_EQ(receiveErrorMessage(kErrorInvalidArgument), "数据接收超时错误，错误号：5！\r\n请重新接收！");
    EXPECT_EQ(receiveErrorMessage(kErrorDivisionByZero), "其它错误，错误号：11！");

    // Energies that no longer fit a 32-bit real fail as an overflow too.
    DerivedSample big{1e18f, 1e18f, 1e30f, 0, 0, 0, 0, 0, 0};
    // An elapsed time near the float maximum makes the energy step overflow even though each power
    // fits.
    EXPECT_EQ(processLiveFrame(state.run.statistics, 3e38f, big, frame).errorNumber, kErrorOverflow);
}

} // namespace
} // namespace keln

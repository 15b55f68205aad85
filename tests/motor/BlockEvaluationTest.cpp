// The evaluation several samples at a time gives the bits of the evaluation one by one,
// at every width the processor may be given: ordinary samples, every branch of the
// arithmetic, and values only a corrupt file holds.
#include "acquisition/SampleDerivation.h"
#include "motor/MotorModel.h"
#include "motor/RecordingEvaluation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace keln {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// One channel's current, voltage and active power, three times.
RawFrame frame(float i1, float u1, float p1, float i2, float u2, float p2, float i3, float u3, float p3) {
    return {i1, u1, p1, i2, u2, p2, i3, u3, p3};
}

// Samples that take every branch: balanced and unbalanced loads, powers beyond their
// channel's apparent power (limited, with either sign), zero currents (no reactive
// power), negative zeros, a generator, and what a corrupt file holds (infinities, NaN,
// products beyond a 32-bit real, the largest reals).
std::vector<RawFrame> edgeFrames() {
    std::vector<RawFrame> frames = {
        frame(10, 220, 1.9f, 10, 220, 1.9f, 10, 220, 1.9f),
        frame(-9.43f, 221.16f, 1.62f, -9.42f, 219.03f, 1.63f, -9.37f, 219.17f, 1.62f),
        frame(10, 220, 5, 10, 220, -5, 10, 220, 2.2f),           // limited both ways
        frame(0, 220, 0, 0, 220, 0, 0, 220, 0),                  // no current
        frame(-0.0f, 220, -0.0f, 0, -0.0f, 0, 1, 1, -0.0f),      // signed zeros
        frame(10, 220, -1.5f, 10, 220, -1.5f, 10, 220, -1.5f),   // generating
        frame(1e-30f, 1e-30f, 1e-38f, 3, 400, 1.2f, 5, 400, 2),  // underflow
        frame(FLT_MAX, 2, 0, 1, 1, 0, 1, 1, 0),                  // apparent beyond a real
        frame(1e19f, 1e19f, 1, 1e19f, 1e19f, 1, 1e19f, 1e19f, 1), // sums beyond a real
        frame(kInf, 220, 1, 10, 220, 1, 10, 220, 1),
        frame(10, 220, kNaN, 10, 220, 1, 10, 220, 1),
        frame(10, kNaN, 1, 10, 220, 1, 10, 220, 1),
        frame(10, 220, 1, 10, 220, 1, kNaN, 220, 1),
        frame(10, 220, kInf, 10, 220, 1, 10, 220, 1),
        frame(1, 1, 0, -1, 1, 0, 0, 0, 0),                       // reactive powers cancel: Q = 0
        frame(1e-20f, 1e-20f, 0, 0, 0, 0, 0, 0, 0),              // S == 0 with a tiny Q
        // Powers that fit, but not the energy in W·h after the third, until the power
        // flows back.
        frame(3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f),
        frame(3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f),
        frame(3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f, 3.2e20f, 3.2e20f, 1e38f),
        frame(3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f),
        frame(3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f),
        frame(3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f, 3.2e20f, 3.2e20f, -1e38f),
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> current(-60, 60), voltage(150, 450), power(-30, 30);
    for (int n = 0; n < 2000; ++n) {
        RawFrame f;
        for (int c = 0; c < 3; ++c) {
            f[3 * c] = current(random);
            f[3 * c + 1] = voltage(random);
            f[3 * c + 2] = power(random);
        }
        frames.push_back(f);
    }
    return frames;
}

constexpr int kWidths[] = {1, 2, 4, 8}; // each falls back to the widest below it that is compiled

void expectSameTotals(const PhaseTotalsBlock& a, std::size_t i, const PhaseTotals& b, std::size_t at, int lanes) {
    EXPECT_EQ(a.errorNumber[i], b.errorNumber) << "sample " << at << ", " << lanes << " lanes";
    for (auto [x, y] : {std::pair{a.activePower[i], b.activePower}, {a.reactivePower[i], b.reactivePower},
                        {a.apparentPower[i], b.apparentPower}, {a.powerFactor[i], b.powerFactor}})
        EXPECT_EQ(bits(x), bits(y)) << "sample " << at << ", " << lanes << " lanes: " << x << " " << y;
}

TEST(BlockEvaluationTest, PhasesCombinedAtEveryWidthAsOneByOne) {
    const std::vector<RawFrame> frames = edgeFrames();
    for (const int lanes : kWidths) {
        // Each frame in every lane: a block starting one later shifts it.
        for (std::size_t offset = 0; offset < 8; ++offset) {
            PhaseTotalsBlock totals;
            combinePhasesBlock(frames.data() + offset, frames.size() - offset, totals, lanes);
            for (std::size_t i = 0; i < frames.size() - offset; ++i)
                expectSameTotals(totals, i, combinePhases(frames[offset + i]), offset + i, lanes);
        }
    }
}

// The energies of a block as accumulateEnergy gives them sample by sample: the failed
// samples left out, the energies that do not fit kept as they were, at every width.
TEST(BlockEvaluationTest, EnergiesAtEveryWidthAsOneByOne) {
    const std::vector<RawFrame> frames = edgeFrames();
    std::vector<float> seconds(frames.size());
    for (std::size_t i = 0; i < seconds.size(); ++i)
        seconds[i] = static_cast<float>(i + 1) * 1.7f;
    for (const int lanes : kWidths) {
        int overflows = 0, fitAgain = 0; // the fixture does overflow, and recovers
        EnergySums single, blocks;
        PhaseTotalsBlock totals;
        EnergyBlock energies;
        for (std::size_t first = 0; first < frames.size(); first += 333) {
            const std::size_t count = std::min<std::size_t>(333, frames.size() - first);
            combinePhasesBlock(frames.data() + first, count, totals, lanes);
            accumulateEnergyBlock(blocks, totals, seconds.data() + first, count, 1000, energies, lanes);
            for (std::size_t i = 0; i < count; ++i) {
                const PhaseTotals one = combinePhases(frames[first + i]);
                const bool fits = one.errorNumber != 0 ||
                                  accumulateEnergy(single, one.activePower, one.reactivePower, seconds[first + i], 1000);
                ASSERT_EQ(energies.fits[i] != 0, fits) << "sample " << first + i << ", " << lanes << " lanes";
                overflows += !fits;
                fitAgain += fits && overflows > 0 && one.errorNumber == 0;
                ASSERT_EQ(bits(energies.active[i]), bits(single.activeEnergy)) << first + i << ", " << lanes;
                ASSERT_EQ(bits(energies.reactive[i]), bits(single.reactiveEnergy)) << first + i << ", " << lanes;
            }
        }
        EXPECT_EQ(bits(blocks.activePowerSum), bits(single.activePowerSum));
        EXPECT_EQ(bits(blocks.reactivePowerSum), bits(single.reactivePowerSum));
        EXPECT_EQ(bits(blocks.powerSampleCount), bits(single.powerSampleCount));
        EXPECT_EQ(bits(blocks.activeEnergy), bits(single.activeEnergy));
        EXPECT_GT(overflows, 0);
        EXPECT_GT(fitAgain, 0);
    }
}

TEST(BlockEvaluationTest, OperatingPointsAtEveryWidthAsOneByOne) {
    struct Motor {
        float ratedPower, noLoadPower, ratedLoss;
    };
    const Motor motors[] = {
        {7.5f, 0.4f, ratedLossOf({4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380})},
        {0.12f, 0.02f, 0.05f},
        {1000, 12, 30},
        {7.5f, 0.4f, 0.4f}, // rated loss not above the no-load power: no model
        {7.5f, 0.4f, 0.3f},
    };
    std::vector<float> inputs = {0, -0.0f, 0.4f, 0.41f, 1, 3.04f, 7.5f, 8.6f, 1e6f, FLT_MAX, -FLT_MAX,
                                 1e-40f, -1, kInf, -kInf, kNaN, std::nextafter(0.4f, 1.0f)};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> load(-2, 40);
    for (int n = 0; n < 1000; ++n)
        inputs.push_back(load(random));
    for (const Motor& m : motors)
        for (const int lanes : kWidths) {
            std::vector<MotorOperatingPoint> points(inputs.size());
            motorOperatingPoints(inputs.data(), inputs.size(), m.ratedPower, m.noLoadPower, m.ratedLoss,
                                 points.data(), lanes);
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const MotorOperatingPoint one =
                    motorOperatingPoint(inputs[i], m.ratedPower, m.noLoadPower, m.ratedLoss);
                EXPECT_EQ(bits(points[i].loadRate), bits(one.loadRate)) << inputs[i] << ", " << lanes;
                EXPECT_EQ(bits(points[i].outputPower), bits(one.outputPower)) << inputs[i] << ", " << lanes;
                EXPECT_EQ(bits(points[i].efficiency), bits(one.efficiency)) << inputs[i] << ", " << lanes;
            }
        }
}

// Whole samples in their order: the energies summed through failures, the operating point
// kept while generating, the states; for a motor and without one.
TEST(BlockEvaluationTest, RecordedSamplesInBlocksAsOneByOne) {
    const std::vector<RawFrame> frames = edgeFrames();
    const std::uint64_t n = frames.size();
    for (const MotorParameters& motor : {MotorParameters{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380}, MotorParameters{}})
        for (const float start : {0.0f, 36000.0f}) {
            RecordedSampleEvaluator single(motor), blocks(motor);
            std::vector<RecordedSampleEvaluation> results(n);
            for (std::uint64_t first = 0; first < n; first += 333) { // blocks of every remainder
                const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(333, n - first));
                blocks.evaluateStoredBlock(frames.data() + first, count, first + 1, n, 3600, start,
                                           results.data() + first);
            }
            for (std::uint64_t k = 1; k <= n; ++k) {
                const RecordedSampleEvaluation e = single.evaluateStored(frames[k - 1], k, n, 3600, start);
                const RecordedSampleEvaluation& b = results[k - 1];
                ASSERT_EQ(b.motorState, e.motorState) << k;
                ASSERT_EQ(b.errorNumber, e.errorNumber) << k;
                ASSERT_EQ(b.lagging, e.lagging) << k;
                for (int v = 0; v < 12; ++v)
                    ASSERT_EQ(bits(b.sample[v]), bits(e.sample[v])) << "sample " << k << " value " << v;
                ASSERT_EQ(bits(b.operatingPoint.loadRate), bits(e.operatingPoint.loadRate)) << k;
                ASSERT_EQ(bits(b.operatingPoint.outputPower), bits(e.operatingPoint.outputPower)) << k;
                ASSERT_EQ(bits(b.operatingPoint.efficiency), bits(e.operatingPoint.efficiency)) << k;
            }
            EXPECT_EQ(bits(blocks.energy().activePowerSum), bits(single.energy().activePowerSum));
            EXPECT_EQ(bits(blocks.energy().reactivePowerSum), bits(single.energy().reactivePowerSum));
        }
}

} // namespace
} // namespace keln

/*
 * Checks the simulated instrument's frames: the total active power each load profile gives at a
 * given moment, each channel's voltage, current sign and power bound, and that a seed fixes the
 * whole byte stream, stray bytes included.
 */
#include "acquisition/InstrumentSimulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keln {
namespace {

// Each frame holds three channels of current, voltage and active power in kW, so the total is the
// sum of every third value.
float totalActiveKw(const RawFrame& f) {
    return f[2] + f[5] + f[8];
}

TEST(InstrumentSimulator, ProfilesDriveTheMotorsInputPower) {
    // 7.5 kW at 87 %: 8.62 kW in at rated load, 0.45 kW at no load.
    struct Case {
        LoadProfile profile;
        float load;
        double seconds;
        float expectedKw;
    };
    // 7.5 / 0.87 = 8.621 kW, so the ramp's case at 30 s expects 0.45 + 0.5 × 8.171 = 4.535 kW,
    // halfway from no load to rated.
    const double ratedInputKw = 7.5 / 0.87;
    const Case cases[] = {
        {LoadProfile::Constant, 1.0f, 5, float(ratedInputKw)},
        {LoadProfile::Constant, 0.0f, 5, 0.45f},
        {LoadProfile::Ramp, 1.0f, 0, 0.45f},
        {LoadProfile::Ramp, 1.0f, 30, float(0.45 + 0.5 * (ratedInputKw - 0.45))},
        {LoadProfile::Ramp, 1.0f, 600, float(ratedInputKw)},
        {LoadProfile::Cyclic, 1.0f, 15, float(ratedInputKw)},                       // top of the swing
        {LoadProfile::Cyclic, 1.0f, 45, float(0.45 + 0.2 * (ratedInputKw - 0.45))}, // bottom
        {LoadProfile::Idle, 1.0f, 5, 0.27f},                                        // below no load
        {LoadProfile::Generating, 0.5f, 5, -7.5f * 0.87f * 0.5f},
    };
    for (const Case& c : cases) {
        SimulationOptions options;
        options.profile = c.profile;
        options.load = c.load;
        InstrumentSimulator simulator(options);
        const RawFrame f = simulator.frameAt(c.seconds);
        SCOPED_TRACE(testing::Message() << int(c.profile) << " at " << c.seconds << " s");
        EXPECT_NEAR(totalActiveKw(f), c.expectedKw, 1e-3);
        for (int ch = 0; ch < 3; ++ch) {
            // Every channel shows the phase voltage of a 380 V line, 380 / √3 ≈ 219.39 V.
            EXPECT_NEAR(f[3 * ch + 1], 380 / std::sqrt(3.0), 1e-3); // phase voltage
            EXPECT_LT(f[3 * ch], 0);                                // lagging: "L"
            // Never more active power than the channel's apparent power.
            EXPECT_LE(std::fabs(f[3 * ch + 2]), std::fabs(f[3 * ch] * f[3 * ch + 1]) / 1000 * 1.0001f);
        }
    }
    // At rated load the power factor is the nameplate's.
    SimulationOptions rated;
    rated.load = 1;
    const RawFrame f = InstrumentSimulator(rated).frameAt(0);
    // The power factor is active power over current × voltage / 1000; the current is negated
    // because a lagging channel's current is negative.
    EXPECT_NEAR(f[2] / (-f[0] * f[1] / 1000), 0.85, 1e-4);
}

TEST(InstrumentSimulator, SameSeedSameBytes) {
    SimulationOptions options;
    options.noise = 0.02f;
    options.corruptRate = 0.3;
    options.seed = 42;
    auto bytesOf = [](const SimulationOptions& o) {
        InstrumentSimulator simulator(o);
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 100; ++i)
            simulator.appendNextFrame(bytes);
        return bytes;
    };
    const auto first = bytesOf(options);
    EXPECT_EQ(bytesOf(options), first);
    // 100 frames of 33 bytes each, plus the stray bytes that a corrupt rate of 0.3 inserts.
    EXPECT_GT(first.size(), 100u * 33); // some stray bytes
    options.seed = 43;
    EXPECT_NE(bytesOf(options), first);
}

} // namespace
} // namespace keln

#include "motor/MotorModel.h"
#include "motor/RecordingEvaluation.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

// One channel carries everything: I, U, P on channel 1, the others zero.
DerivedSample channelOne(float current, float voltage, float power) {
    DerivedSample s{};
    s[0] = current, s[1] = voltage, s[2] = power;
    return s;
}

const MotorParameters kMotor{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380};

TEST(RecordingEvaluation, FourMotorRows) {
    struct Case {
        const char* what;
        bool valid;
        float power; // kW, channel 1 at 20 A, 400 V (8 kVA)
        MotorRunState state;
        bool keepsPrevious;
    };
    const Case cases[] = {
        {"no motor data", false, 6.0f, MotorRunState::NoMotorData, false},
        {"running", true, 6.0f, MotorRunState::Running, false},
        {"at the no-load power", true, 0.4f, MotorRunState::BelowNoLoad, false},
        {"zero power", true, 0.0f, MotorRunState::BelowNoLoad, false},
        {"generating", true, -1.8f, MotorRunState::Generating, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedSampleEvaluator evaluator(c.valid ? kMotor : MotorParameters{4, 7.5f, 15.4f, 87, 0, 0.4f, 380});
        const MotorOperatingPoint previous{1, 2, 3};
        evaluator.resume({}, previous);
        DerivedSample sample = channelOne(20, 400, c.power);
        RawFrame raw{};
        const RecordedSampleEvaluation e = evaluator.evaluate(10, 0, 10, sample, raw);
        EXPECT_EQ(e.motorState, c.state);
        EXPECT_EQ(e.errorNumber, 0);
        EXPECT_EQ(e.operatingPoint, evaluator.operatingPoint());
        if (c.keepsPrevious)
            EXPECT_EQ(evaluator.operatingPoint(), previous);
        else if (c.state == MotorRunState::Running)
            EXPECT_EQ(evaluator.operatingPoint(), motorOperatingPoint(6.0f, 7.5f, 0.4f, ratedLossOf(kMotor)));
        else
            EXPECT_EQ(evaluator.operatingPoint(), MotorOperatingPoint{});
        EXPECT_EQ(sample, e.sample);
        EXPECT_EQ(sample[2], c.power); // P signed
    }
}

TEST(RecordingEvaluation, DiffersFromTheLiveDerivationAsItShould) {
    RecordedSampleEvaluator evaluator(kMotor);
    // 10 A, 220 V, 3.0 kW on channel 1, lagging (negative current) 10 A, 220 V, 1.8 kW on channel 2.
    DerivedSample sample{};
    sample = {10, 220, 3.0f, -10, 220, 1.8f, 0, 0, 0};
    RawFrame raw{};
    const RecordedSampleEvaluation e = evaluator.evaluate(100, 64, 36, sample, raw);
    // Stored currents and voltages stay; the limited channel power goes into raw only.
    EXPECT_EQ(sample[0], 10);
    EXPECT_EQ(sample[3], -10);
    EXPECT_EQ(raw[2], 2.2f);
    EXPECT_EQ(raw[5], 1.8f);
    EXPECT_FLOAT_EQ(sample[2], 4.0f);
    EXPECT_FLOAT_EQ(sample[5], -1.264911f);
    EXPECT_LT(sample[8], 0); // power factor with its sign
    EXPECT_TRUE(e.lagging);
    // 36 s at a mean of 4 kW: 0.04 kWh, given in W·h. The reactive energy as a magnitude.
    EXPECT_FLOAT_EQ(sample[10], 40.0f);
    EXPECT_FLOAT_EQ(sample[11], 1.264911f * 36 / 3.6f);
}

TEST(RecordingEvaluation, ConstantTenKilowattsOverSixMinutesIsOneThousandWattHours) {
    RecordedSampleEvaluator evaluator(kMotor);
    const std::uint64_t n = 10;
    const float start = 43200;
    DerivedSample sample{};
    for (std::uint64_t k = 1; k <= n; ++k) {
        sample = channelOne(50, 400, 10); // 20 kVA, 10 kW
        RawFrame raw{};
        const float elapsed = recordedSampleElapsed(k, n, 360);
        evaluator.evaluate(start + elapsed, start, elapsed, sample, raw);
    }
    EXPECT_EQ(sample[10], 1000.0f);
    EXPECT_EQ(recordedSampleElapsed(1, n, 360), 36.0f);
    EXPECT_EQ(recordedSampleElapsed(n, n, 360), 360.0f);
}

TEST(RecordingEvaluation, QZeroGivesPowerFactorOne) {
    RecordedSampleEvaluator evaluator;
    DerivedSample sample = channelOne(10, 220, 2.2f);
    RawFrame raw{};
    const RecordedSampleEvaluation e = evaluator.evaluate(1, 0, 1, sample, raw);
    EXPECT_EQ(sample[8], 1.0f);
    EXPECT_FALSE(e.lagging);
}

TEST(RecordingEvaluation, ValuesBeyondArithmeticAreReportedAndTheSumsUntouched) {
    RecordedSampleEvaluator evaluator(kMotor);
    DerivedSample sample = channelOne(3e38f, 3e38f, 1);
    RawFrame raw{};
    const RecordedSampleEvaluation e = evaluator.evaluate(1, 0, 1, sample, raw);
    EXPECT_NE(e.errorNumber, 0);
    EXPECT_EQ(e.motorState, MotorRunState::NotDerived);
    EXPECT_EQ(evaluator.energy().powerSampleCount, 0);
    EXPECT_EQ(sample[0], 3e38f);
    EXPECT_EQ(sample[2], 0);
}

TEST(RecordingEvaluation, RecordedMotorDataWithAZeroLeaveTheRatedLoss) {
    MotorUnderTest motor;
    motor.ratedLoss = 9;
    motor.take({4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 0});
    EXPECT_FALSE(motor.valid);
    EXPECT_EQ(motor.ratedLoss, 9);
    EXPECT_EQ(RecordedSampleEvaluator(MotorParameters{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 0}).energy().powerSampleCount, 0);
    motor.take(kMotor);
    EXPECT_TRUE(motor.valid);
    EXPECT_NEAR(motor.ratedLoss, 1.1207f, 5e-5);
}

} // namespace
} // namespace keln

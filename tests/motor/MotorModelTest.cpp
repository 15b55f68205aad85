#include "motor/MotorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keln {
namespace {

// 7.5 kW, 87 %, no-load 0.4 kW.
MotorParameters exampleMotor() {
    return {4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380};
}

TEST(MotorModel, RatedLossOfTheExampleMotor) {
    EXPECT_NEAR(ratedLossOf(exampleMotor()), 1.1207f, 5e-5);
}

TEST(MotorModel, WorkedTable) {
    const float ratedLoss = ratedLossOf(exampleMotor());
    struct Row {
        float p1, loadRate, outputPower, efficiency;
    };
    const Row rows[] = {
        {6.0f, 69.963f, 5.2472f, 87.454f},
        {7.5f * 100 / 87, 100.000f, 7.5000f, 87.000f}, // rated input gives rated everything
        {1.0f, 7.939f, 0.5955f, 59.546f},
        {0.41f, 0.133f, 0.0100f, 2.439f}, // just above no-load
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p1);
        const MotorOperatingPoint p = motorOperatingPoint(r.p1, 7.5f, 0.4f, ratedLoss);
        EXPECT_NEAR(p.loadRate, r.loadRate, 1e-3);
        EXPECT_NEAR(p.outputPower, r.outputPower, 1e-4);
        EXPECT_NEAR(p.efficiency, r.efficiency, 1e-3);
        // Output power and efficiency are computed from the rounded value before them.
        EXPECT_EQ(p.outputPower, static_cast<float>(static_cast<double>(p.loadRate) / 100 * 7.5f));
        EXPECT_EQ(p.efficiency, static_cast<float>(static_cast<double>(p.outputPower) / r.p1 * 100));
    }
}

TEST(MotorModel, TheMotorUnderTestDependsOnlyOnPowersAndLoss) {
    MotorUnderTest motor = MotorUnderTest::of(exampleMotor());
    ASSERT_TRUE(motor.valid);
    EXPECT_EQ(motor.ratedLoss, ratedLossOf(exampleMotor()));
    const MotorOperatingPoint first = motor.operatingPointAt(6.0f);
    EXPECT_NEAR(first.loadRate, 69.963f, 1e-3);

    motor.parameters.poles = 2;
    motor.parameters.ratedCurrent = 99;
    motor.parameters.noLoadCurrent = -1;
    motor.parameters.ratedVoltage = 6000;
    EXPECT_EQ(motor.operatingPointAt(6.0f), first);
}

TEST(MotorModel, UndefinedModelGivesZerosNeverNaN) {
    struct Case {
        const char* what;
        float p1, pn, p0, ratedLoss;
    };
    const Case cases[] = {
        {"rated loss equal to no-load power", 6.0f, 7.5f, 0.4f, 0.4f},
        {"rated loss below no-load power", 6.0f, 7.5f, 0.4f, 0.3f},
        {"zero input with a negative no-load power", 0.0f, 7.5f, -0.4f, 1.1f},
        {"negative input", -1.0f, 7.5f, -2.0f, 1.1f},
        {"input below no-load, negative radicand", 0.5f, 0.1f, 10.0f, 20.0f},
        {"overflowing rated loss", 6.0f, 7.5f, 0.4f, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MotorOperatingPoint p = motorOperatingPoint(c.p1, c.pn, c.p0, c.ratedLoss);
        EXPECT_EQ(p, MotorOperatingPoint{});
    }
}

} // namespace
} // namespace keln

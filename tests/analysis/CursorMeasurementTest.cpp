#include "analysis/CursorMeasurement.h"
#include "curves/CurveTable.h"
#include "support/DecimalCommaLocale.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keln {
namespace {

constexpr int kCurrentCurve = 0, kPowerCurve = 6;

// N samples over N × 3.6 s: one interval is a thousandth of an hour, so a sample of
// P kW adds exactly P W·h.
std::filesystem::path writeFixture(const test::TempDir& dir, std::uint64_t n,
                                   const std::function<RawFrame(std::uint64_t)>& sampleAt,
                                   const MotorParameters& motor = test::exampleMotor()) {
    RecordingHeader h = test::exampleHeader(static_cast<float>(3.6 * static_cast<double>(n)), 36000);
    h.motor = motor;
    const auto path = dir / "R.KLN";
    EXPECT_TRUE(test::writeRecordingFile(path, h, n, sampleAt, RecordingTrailer{}));
    return path;
}

// 100 A at 380 V per channel: sample k draws k kW in all, far below the apparent power.
RawFrame rampSample(std::uint64_t k) {
    return test::balancedSample(100, static_cast<float>(k));
}

TEST(CursorMeasurementTest, EnergyAndValuesBetweenTwoSamples) {
    test::TempDir dir;
    const auto path = writeFixture(dir, 10, rampSample);
    struct Case {
        std::uint64_t a, b;
        double seconds, activeWh, mean, minimum, maximum;
    };
    // Samples 4..7 lie after cursor 3: 4 + 5 + 6 + 7 W·h; the values span 3..7 kW.
    const Case cases[] = {
        {3, 7, 14.4, 22, 5, 3, 7},
        {7, 3, 14.4, 22, 5, 3, 7}, // B before A
        {1, 10, 32.4, 54, 5.5, 1, 10},
        {5, 5, 0, 0, 5, 5, 5}, // both on one sample: no time, no energy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
        std::string error;
        const auto f = CursorMeasurement::measure(path, c.a, c.b, kPowerCurve, error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->first, std::min(c.a, c.b));
        EXPECT_EQ(f->last, std::max(c.a, c.b));
        EXPECT_NEAR(f->seconds, c.seconds, 1e-5);
        EXPECT_NEAR(f->activeEnergyWh, c.activeWh, 1e-4);
        ASSERT_TRUE(f->mean && f->minimum && f->maximum);
        EXPECT_NEAR(*f->mean, c.mean, 1e-5);
        EXPECT_NEAR(*f->minimum, c.minimum, 1e-5);
        EXPECT_NEAR(*f->maximum, c.maximum, 1e-5);
    }
}

TEST(CursorMeasurementTest, ReactiveEnergyFollowsTheChannelsApparentPower) {
    test::TempDir dir;
    // 10 A at 380 V is 3.8 kVA a channel; with 3.04 kW each draws 2.28 kvar (3-4-5).
    const auto path = writeFixture(
        dir, 6, [](std::uint64_t) { return RawFrame{10, 380, 3.04f, 10, 380, 3.04f, 10, 380, 3.04f}; });
    std::string error;
    const auto f = CursorMeasurement::measure(path, 2, 5, kCurrentCurve, error);
    ASSERT_TRUE(f) << error;
    EXPECT_NEAR(f->activeEnergyWh, 3 * 9.12, 1e-3);
    EXPECT_NEAR(std::fabs(f->reactiveEnergyVarh), 3 * 6.84, 1e-3);
    EXPECT_NEAR(*f->mean, 10, 1e-6);
}

// More samples than one block of the file: every block counts once.
TEST(CursorMeasurementTest, LongSpanIsReadInBlocks) {
    test::TempDir dir;
    const std::uint64_t n = 3 * CursorMeasurement::kBlockSamples + 17;
    const auto path =
        writeFixture(dir, n, [](std::uint64_t k) { return test::balancedSample(k % 2 ? 20.0f : 10.0f, 3); });
    std::string error;
    const auto f = CursorMeasurement::measure(path, 1, n, kCurrentCurve, error);
    ASSERT_TRUE(f) << error;
    // The duration is a 32-bit real: within its precision.
    EXPECT_NEAR(f->activeEnergyWh, 3.0 * static_cast<double>(n - 1), 1e-6 * 3.0 * static_cast<double>(n));
    EXPECT_EQ(f->valueSamples, n);
    EXPECT_NEAR(*f->mean, 15, 1e-3); // n is odd: one more 20 than 10
    EXPECT_EQ(*f->minimum, 10);
    EXPECT_EQ(*f->maximum, 20);
}

// Efficiency and load rate exist only while the motor runs: a span in which it never
// does has no figure for them, and the text says so without a NaN.
TEST(CursorMeasurementTest, MotorFiguresOnlyWhereTheMotorRuns) {
    test::TempDir dir;
    const auto idle = writeFixture(dir, 8, [](std::uint64_t) { return test::balancedSample(2, 0.3f); });
    std::string error;
    for (int curve : {kEfficiencyCurve, kLoadRateCurve}) {
        const auto f = CursorMeasurement::measure(idle, 2, 8, curve, error);
        ASSERT_TRUE(f) << error;
        EXPECT_FALSE(f->mean || f->minimum || f->maximum);
        const std::string text = cursorFiguresText(*f, curve);
        EXPECT_NE(text.find("平均 —"), std::string::npos) << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    }
    // Running from sample 5 on: only those samples give an efficiency.
    const auto mixed =
        writeFixture(dir, 8, [](std::uint64_t k) { return test::balancedSample(15, k < 5 ? 0.3f : 6.0f); });
    const auto f = CursorMeasurement::measure(mixed, 1, 8, kEfficiencyCurve, error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->valueSamples, 4u);
    ASSERT_TRUE(f->mean);
    EXPECT_GT(*f->mean, 50);
    EXPECT_EQ(*f->minimum, *f->maximum);
}

TEST(CursorMeasurementTest, TextKeepsThePointUnderADecimalCommaLocale) {
    test::TempDir dir;
    const auto path = writeFixture(dir, 10, rampSample);
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active());
    std::string error;
    const auto f = CursorMeasurement::measure(path, 3, 7, kPowerCurve, error);
    ASSERT_TRUE(f) << error;
    const std::string text = cursorFiguresText(*f, kPowerCurve);
    for (const char* part : {"第 3 - 7 组", "Δt 14.40 秒", "平均 5.000 kW", "最小 3.000 kW", "最大 7.000 kW",
                             "有功电量 22.000 W·h"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // Δt of a minute and more is also split into hours, minutes and seconds.
    CursorFigures longer = *f;
    longer.seconds = 3725.5;
    EXPECT_NE(cursorFiguresText(longer, kPowerCurve).find("（1时2分5.50秒）"), std::string::npos);
    // Values beyond any box still give text, never "inf" or "nan".
    longer.activeEnergyWh = std::numeric_limits<double>::infinity();
    longer.mean = std::numeric_limits<double>::quiet_NaN();
    const std::string odd = cursorFiguresText(longer, kPowerCurve);
    EXPECT_EQ(odd.find("inf"), std::string::npos);
    EXPECT_EQ(odd.find("nan"), std::string::npos);
}

TEST(CursorMeasurementTest, CursorsOutsideTheFileAreRefused) {
    test::TempDir dir;
    const auto path = writeFixture(dir, 10, rampSample);
    std::string error;
    EXPECT_FALSE(CursorMeasurement::measure(path, 3, 11, kPowerCurve, error));
    EXPECT_NE(error.find("已改变"), std::string::npos) << error;
    EXPECT_FALSE(CursorMeasurement::measure(dir / "gone.KLN", 1, 2, kPowerCurve, error));
    EXPECT_FALSE(error.empty());
}

TEST(CursorMeasurementTest, ClickPlacesOnTheNearestSample) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x;
        std::uint64_t n, k;
    } cases[] = {{0, 10, 1},    {-50, 10, 1},   {nan, 10, 1},   {3000, 10, 5},       {3290, 10, 5},
                 {3310, 10, 6}, {6000, 10, 10}, {9000, 10, 10}, {0.004, 1000000, 1}, {5999, 1000000, 999833},
                 {2000, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(sampleAtX(c.x, c.n), c.k) << c.x << " of " << c.n;
        if (c.k > 1 && c.k < c.n) {
            EXPECT_NEAR(cursorX(c.k, c.n), c.x, 3000.0 / static_cast<double>(c.n));
        }
    }
}

TEST(CursorMeasurementTest, UnbalanceCurvesOverTheSpan) {
    test::TempDir dir;
    // Sample k: voltages 230 / 220 / 210 on odd samples (4.545 %), balanced on even ones;
    // currents 12 / 9 / 9 A (20 %) throughout.
    const auto path = writeFixture(dir, 8, [](std::uint64_t k) {
        const float high = k % 2 ? 230.0f : 220.0f, low = k % 2 ? 210.0f : 220.0f;
        return RawFrame{12, high, 1, 9, 220, 1, 9, low, 1};
    });
    std::string error;
    const auto u = CursorMeasurement::measure(path, 1, 8, kVoltageUnbalanceCurve, error);
    ASSERT_TRUE(u) << error;
    EXPECT_EQ(u->valueSamples, 8u);
    EXPECT_NEAR(*u->mean, 10.0 / 220 * 100 / 2, 1e-9);
    EXPECT_NEAR(*u->maximum, 10.0 / 220 * 100, 1e-9);
    EXPECT_EQ(*u->minimum, 0);
    const auto i = CursorMeasurement::measure(path, 2, 5, kCurrentUnbalanceCurve, error);
    ASSERT_TRUE(i) << error;
    EXPECT_NEAR(*i->mean, 20, 1e-9);
    EXPECT_NEAR(i->activeEnergyWh, 3 * 3, 1e-6); // the energies as for any curve
    EXPECT_NE(cursorFiguresText(*i, kCurrentUnbalanceCurve).find("20.0"), std::string::npos)
        << cursorFiguresText(*i, kCurrentUnbalanceCurve);
}

} // namespace
} // namespace keln

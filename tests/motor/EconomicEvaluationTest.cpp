#include "motor/EconomicEvaluation.h"

#include "recording/RecordingFile.h"
#include "support/EconomicFixture.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace keln {
namespace {

using test::writeRecording;

const MotorParameters& kMotor = test::kEconomicMotor;
constexpr double kLoadLossKw = test::kEconomicMotorLoadLossKw;
const auto& kRunningLoadRates = test::kEconomicRunningLoadRates;

float inputAt(double loadRate) { return test::economicInputAt(loadRate); }
RawFrame frame(float powerKw) { return test::economicFrame(powerKw); }
std::vector<RawFrame> fixtureSamples() { return test::economicSamples(); }

EconomicVerdict evaluate(const std::filesystem::path& path, const EconomicSettings& settings = {}) {
    RecordingReader reader;
    EXPECT_TRUE(reader.open(path)) << reader.error();
    return evaluateRecordingEconomics(reader, settings);
}

// The zones and bins are taken by comparing with edges found once; they must be those
// of the arithmetic in doubles for every load rate, most of all next to an edge.
TEST(EconomicEvaluation, LoadRateClassesAgreeWithTheArithmeticAtEveryEdge) {
    MotorEconomicsGap gap;
    for (const double tolerance : {0.0, 0.2, 0.9}) {
        EconomicSettings settings;
        settings.efficiencyTolerance = tolerance;
        const std::optional<MotorEconomics> motor = motorEconomicsOf(kMotor, settings, gap);
        ASSERT_TRUE(motor) << gap.reason;
        const LoadRateClassifier classes(*motor);
        std::vector<float> rates = {0.0f,  -0.0f, -1e-30f,  -5.0f,     1e-40f,
                                    1e30f, NAN,   INFINITY, -INFINITY, std::nextafter(100.0f, 200.0f)};
        std::vector<double> edges = {1, motor->economicLowerLoadRate, motor->generalLowerLoadRate};
        for (int b = 0; b <= kLoadRateBins + 1; ++b)
            edges.push_back(b * kLoadRateBinWidth);
        for (const double edge : edges) {
            float near = static_cast<float>(edge * 100);
            for (int step = 0; step < 4; ++step)
                near = std::nextafter(near, -INFINITY);
            for (int step = 0; step < 8; ++step, near = std::nextafter(near, INFINITY))
                rates.push_back(near);
        }
        for (float r = 0; r < 130; r += 0.37f)
            rates.push_back(r);
        for (const float rate : rates) {
            const double loadRate = rate / 100.0;
            const double bin = std::floor(loadRate / kLoadRateBinWidth);
            EXPECT_EQ(classes.zoneOf(rate), motor->zoneOf(loadRate)) << rate;
            EXPECT_EQ(classes.binOf(rate),
                      bin >= 0 && bin < kLoadRateBins ? static_cast<int>(bin) : kLoadRateBins)
                << rate;
        }
    }
}

TEST(EconomicEvaluation, SharesOfTimeAndFiguresOfAFixtureRecording) {
    test::TempDir dir;
    writeRecording(dir / "run.KLN", kMotor, fixtureSamples(), 36);
    EconomicSettings settings;
    settings.hoursPerYear = 4000;
    settings.pricePerKwh = 1.5;
    const EconomicVerdict v = evaluate(dir / "run.KLN", settings);
    ASSERT_TRUE(v.ok) << v.error;
    ASSERT_TRUE(v.motor) << v.gap.reason;
    const RecordingEconomics& r = v.recording;

    EXPECT_EQ(r.samples, 10u);
    EXPECT_EQ(r.running, 7u);
    EXPECT_EQ(r.belowNoLoad, 2u);
    EXPECT_EQ(r.generating, 1u);
    EXPECT_EQ(r.notDerived + r.noMotorData, 0u);
    EXPECT_DOUBLE_EQ(r.shareOfSamples(r.running), 0.7);
    EXPECT_DOUBLE_EQ(r.shareOfSamples(r.generating), 0.1);
    EXPECT_DOUBLE_EQ(r.zoneShare(LoadZone::NonEconomic), 1.0 / 7);
    EXPECT_DOUBLE_EQ(r.zoneShare(LoadZone::General), 2.0 / 7);
    EXPECT_DOUBLE_EQ(r.zoneShare(LoadZone::Economic), 3.0 / 7);
    EXPECT_DOUBLE_EQ(r.zoneShare(LoadZone::Overload), 1.0 / 7);
    // 5 % bins.
    std::array<std::uint64_t, kLoadRateBins + 1> bins{};
    for (int b : {6, 12, 14, 17, 18, 19, 22})
        bins[b] = 1;
    EXPECT_EQ(r.loadRateBins, bins);

    double runningInput = 0, runningOutput = 0, allInput = 0;
    for (double rate : kRunningLoadRates) {
        runningInput += inputAt(rate);
        runningOutput += 7.5 * rate;
    }
    allInput = runningInput + 0.2 + 0.4 - 1.0;
    ASSERT_TRUE(r.meanRunningInputKw && r.loadRateAtMeanInput && r.weightedEfficiency);
    EXPECT_NEAR(*r.meanRunningInputKw, runningInput / 7, 1e-6);
    // The model draws the mean input at the load rate found for it (the motor data are
    // 32-bit reals, 0.4 kW among them).
    const double beta = *r.loadRateAtMeanInput;
    EXPECT_NEAR(0.4 + 7.5 * beta + kLoadLossKw * beta * beta, *r.meanRunningInputKw, 1e-7);
    ASSERT_TRUE(v.zone);
    EXPECT_EQ(*v.zone, LoadZone::Economic); // mean load rate about 0.80
    EXPECT_TRUE(v.noVerdictReason.empty());
    EXPECT_NEAR(*r.weightedEfficiency, runningOutput / runningInput, 1e-5);

    // Energies over 36 s = 0.01 h from the mean powers of the ten samples.
    EXPECT_NEAR(r.activeEnergyKwh, allInput / 10 * 0.01, 1e-8);
    EXPECT_NEAR(r.outputEnergyKwh, runningOutput / 10 * 0.01, 1e-6);
    const double lossKw = runningInput - runningOutput + 0.2 + 0.4;
    EXPECT_NEAR(r.lossEnergyKwh, lossKw / 10 * 0.01, 1e-6);
    EXPECT_GT(r.reactiveEnergyKvarh, 0);
    EXPECT_NEAR(r.yearlyEnergyKwh, allInput / 10 * 4000, 1e-3);
    EXPECT_NEAR(r.yearlyEnergyCost, r.yearlyEnergyKwh * 1.5, 1e-9);
    EXPECT_NEAR(r.yearlyLossKwh, lossKw / 10 * 4000, 1e-2);
    EXPECT_NEAR(r.yearlyLossCost, r.yearlyLossKwh * 1.5, 1e-9);
}

TEST(EconomicEvaluation, NoVerdictWithoutMotorDataOrRunning) {
    test::TempDir dir;
    MotorParameters incomplete = kMotor;
    incomplete.ratedCurrent = 0;
    writeRecording(dir / "nodata.KLN", incomplete, fixtureSamples(), 36);
    const EconomicVerdict noData = evaluate(dir / "nodata.KLN");
    ASSERT_TRUE(noData.ok);
    EXPECT_FALSE(noData.motor);
    EXPECT_FALSE(noData.zone);
    EXPECT_EQ(noData.gap.missingData, std::vector<std::string>{"额定电流"});
    EXPECT_EQ(noData.noVerdictReason, "缺少电机参数：额定电流");
    EXPECT_EQ(noData.recording.noMotorData, 10u);
    EXPECT_EQ(noData.recording.zoneSamples, (std::array<std::uint64_t, kLoadZoneCount>{}));

    // Idle all the way through: the motor's figures, but no verdict on its operation.
    writeRecording(dir / "idle.KLN", kMotor, {frame(0.2f), frame(0.3f)}, 2, false);
    const EconomicVerdict idle = evaluate(dir / "idle.KLN");
    ASSERT_TRUE(idle.ok);
    EXPECT_TRUE(idle.motor);
    EXPECT_FALSE(idle.zone);
    EXPECT_FALSE(idle.recording.weightedEfficiency);
    EXPECT_NE(idle.noVerdictReason.find("没有电动机运行的样本"), std::string::npos);
    EXPECT_EQ(idle.recording.zoneShare(LoadZone::Economic), 0);
    EXPECT_NEAR(idle.recording.lossEnergyKwh, 0.25 * 2 / 3600, 1e-9);
}

TEST(EconomicEvaluation, DamagedAndNonFiniteRecordings) {
    test::TempDir dir;
    writeRecording(dir / "bad.KLN", kMotor, {frame(5)}, 1);
    std::ofstream(dir / "bad.KLN", std::ios::binary | std::ios::app) << "xy";
    const EconomicVerdict damaged = evaluate(dir / "bad.KLN");
    EXPECT_FALSE(damaged.ok);
    EXPECT_NE(damaged.error.find("损坏"), std::string::npos) << damaged.error;

    // A duration that is no number is no run's: the file is not taken for a recording.
    writeRecording(dir / "nan.KLN", kMotor, {frame(5)}, NAN);
    RecordingReader nanReader;
    EXPECT_FALSE(nanReader.open(dir / "nan.KLN"));
    EXPECT_NE(nanReader.error().find("记录时长无效"), std::string::npos) << nanReader.error();

    // A sample beyond arithmetic is counted apart and spoils no figure.
    writeRecording(dir / "odd.KLN", kMotor, {frame(5), frame(NAN), {INFINITY, 400, 5, 0, 0, 0, 0, 0, 0}}, 3);
    const EconomicVerdict odd = evaluate(dir / "odd.KLN");
    ASSERT_TRUE(odd.ok);
    EXPECT_EQ(odd.recording.notDerived, 2u);
    EXPECT_EQ(odd.recording.running, 1u);
    const RecordingEconomics& r = odd.recording;
    for (double v : {r.meanInputKw, r.activeEnergyKwh, r.reactiveEnergyKvarh, r.lossEnergyKwh,
                     r.yearlyEnergyKwh, r.yearlyLossCost, *r.weightedEfficiency, *r.loadRateAtMeanInput})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(r.activeEnergyKwh, 5.0 * 3 / 3600, 1e-9);

    // Nothing derived at all: every figure 0, no verdict.
    for (const std::vector<RawFrame>& samples :
         {std::vector<RawFrame>{}, std::vector<RawFrame>{frame(NAN)}}) {
        writeRecording(dir / "empty.KLN", kMotor, samples, 0);
        const EconomicVerdict empty = evaluate(dir / "empty.KLN");
        ASSERT_TRUE(empty.ok);
        EXPECT_FALSE(empty.zone);
        EXPECT_FALSE(empty.noVerdictReason.empty());
        const RecordingEconomics& e = empty.recording;
        for (double v :
             {e.meanInputKw, e.activeEnergyKwh, e.reactiveEnergyKvarh, e.lossEnergyKwh, e.yearlyEnergyKwh,
              e.yearlyLossCost, e.zoneShare(LoadZone::Economic), e.shareOfSamples(e.running)})
            EXPECT_EQ(v, 0);
    }
}

} // namespace
} // namespace keln

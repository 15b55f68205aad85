#include "motor/SupplyQuality.h"

#include "motor/EconomicEvaluation.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"
#include "support/ExampleRecording.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace keln {
namespace {

struct ThreeValues {
    double a, b, c;
    std::optional<double> percent;
};

TEST(SupplyQuality, UnbalanceOfThreeValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ThreeValues cases[] = {
        {220, 220, 220, 0.0},
        {230, 220, 210, 10.0 / 220 * 100}, // 4.545 %
        {210, 230, 220, 10.0 / 220 * 100},
        {-230, 220, -210, 10.0 / 220 * 100}, // magnitudes: the instrument signs lagging currents
        {10, 10, 0, 100.0},                  // a channel without current
        {10, 0, 0, 200.0},
        {0, 0, 0, std::nullopt}, // a mean of zero: no figure
        {nan, 220, 220, std::nullopt},
        {inf, 220, 220, std::nullopt},
        {387.6, 376.2, 376.2, 2.0},
    };
    for (const ThreeValues& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << "/" << c.c);
        const std::optional<double> u = unbalancePercent(c.a, c.b, c.c);
        ASSERT_EQ(u.has_value(), c.percent.has_value());
        if (u) {
            EXPECT_NEAR(*u, *c.percent, 1e-9);
        }
    }
    EXPECT_NEAR(*unbalancePercent(230, 220, 210), 4.545, 0.0005);
}

TEST(SupplyQuality, VoltageReadingAndItsNominal) {
    // Phase voltages lie near the rated voltage / √3, line voltages near the rated one.
    EXPECT_EQ(voltageReadingOf(220, 380), VoltageReading::Phase);
    EXPECT_EQ(voltageReadingOf(250, 380), VoltageReading::Phase);
    EXPECT_EQ(voltageReadingOf(300, 380), VoltageReading::Line);
    EXPECT_EQ(voltageReadingOf(400, 380), VoltageReading::Line);
    EXPECT_EQ(voltageReadingOf(380 / std::pow(3.0, 0.25) * 0.999, 380), VoltageReading::Phase);
    EXPECT_EQ(voltageReadingOf(380 / std::pow(3.0, 0.25) * 1.001, 380), VoltageReading::Line);
    EXPECT_DOUBLE_EQ(nominalVoltage(380, VoltageReading::Line), 380);
    EXPECT_DOUBLE_EQ(nominalVoltage(380, VoltageReading::Phase), 380 / std::sqrt(3.0));
    EXPECT_STREQ(voltageReadingName(VoltageReading::Phase), "相电压");
    EXPECT_STREQ(voltageReadingName(VoltageReading::Line), "线电压");
}

TEST(SupplyQuality, PerSampleFiguresNeedThreeChannels) {
    const RawFrame frame{-10, 230, 1, -10, 220, 1, -10, 210, 1};
    SampleSupply s = sampleSupplyOf(frame, {true, true, true});
    EXPECT_NEAR(*s.voltageUnbalance, 4.5454545, 1e-6);
    EXPECT_DOUBLE_EQ(*s.currentUnbalance, 0);
    EXPECT_DOUBLE_EQ(*s.meanVoltage, 220);

    s = sampleSupplyOf(frame, {true, false, true});
    EXPECT_FALSE(s.voltageUnbalance);
    EXPECT_FALSE(s.currentUnbalance);
    EXPECT_DOUBLE_EQ(*s.meanVoltage, 220); // of the two connected channels
    EXPECT_EQ(missingChannelsReason({true, false, true}), "第2路互感器未接，不平衡度需要三路");
    EXPECT_EQ(missingChannelsReason({false, false, true}), "第1路、第2路互感器未接，不平衡度需要三路");
    EXPECT_EQ(missingChannelsReason({true, true, true}), "");
}

TEST(SupplyQuality, DeratingCurveAtItsPointsAndBetweenThem) {
    const std::pair<double, double> points[] = {{0, 1},       {0.5, 1},    {1, 1},    {2, 0.95},
                                                {3, 0.88},    {4, 0.82},   {5, 0.75}, {1.5, 0.975},
                                                {2.4, 0.922}, {4.5, 0.785}};
    for (const auto& [u, factor] : points)
        EXPECT_NEAR(*voltageUnbalanceDerating(u), factor, 1e-12) << u;
    EXPECT_FALSE(voltageUnbalanceDerating(5.01));
    EXPECT_FALSE(voltageUnbalanceDerating(std::numeric_limits<double>::quiet_NaN()));
}

TEST(SupplyQuality, LimitsAreChecked) {
    EXPECT_EQ(supplyLimitsError({}), "");
    SupplyLimits l;
    l.voltageUnbalanceStop = 0.5; // below the derating start
    EXPECT_NE(supplyLimitsError(l), "");
    l = {};
    l.currentUnbalance = std::numeric_limits<double>::infinity();
    EXPECT_NE(supplyLimitsError(l), "");
    l = {};
    l.voltageDeviation = 0;
    EXPECT_NE(supplyLimitsError(l), "");
}

EconomicVerdict evaluate(const std::filesystem::path& path) {
    RecordingReader reader;
    EXPECT_TRUE(reader.open(path)) << reader.error();
    return evaluateRecordingEconomics(reader, {});
}

// Ten running samples, three of them at a voltage unbalance of exactly 2 % and a current
// unbalance of 20 %, the others balanced at 3 % over the rated line voltage; two
// samples without power, far out of balance, that do not count.
std::vector<RawFrame> knownShareSamples() {
    std::vector<RawFrame> samples;
    for (int k = 0; k < 12; ++k) {
        RawFrame f{};
        const bool unbalanced = k < 3;
        const float u = 380 * 1.03f;
        const float p = k >= 10 ? 0.0f : 1.0f;
        f = {10, u, p, 10, u, p, 10, u, p};
        if (unbalanced) {
            f[1] = u * 1.02f;
            f[4] = f[7] = u * 0.99f;
            f[0] = 12;
            f[3] = f[6] = 9;
        }
        if (k >= 10) f[1] = 0, f[0] = 0;
        samples.push_back(f);
    }
    return samples;
}

TEST(SupplyQuality, RecordingWhoseShareBeyondTheLimitIsKnown) {
    test::TempDir dir;
    test::writeRecording(dir / "run.KLN", test::exampleMotor(), knownShareSamples(), 12);
    const EconomicVerdict v = evaluate(dir / "run.KLN");
    ASSERT_TRUE(v.ok) << v.error;
    const SupplyQuality& q = v.supply;
    EXPECT_EQ(q.runningSamples, 10u);
    EXPECT_EQ(q.voltageUnbalance.samples, 10u);
    EXPECT_DOUBLE_EQ(q.voltageUnbalance.shareBeyond, 0.3);
    EXPECT_DOUBLE_EQ(q.voltageUnbalanceShareBeyondStop, 0);
    EXPECT_NEAR(*q.voltageUnbalance.mean, 0.6, 1e-5);
    EXPECT_NEAR(*q.voltageUnbalance.max, 2.0, 1e-5);
    EXPECT_NEAR(*q.voltageUnbalance.p95, 2.0, 1e-5);
    EXPECT_DOUBLE_EQ(q.currentUnbalance.shareBeyond, 0.3);
    EXPECT_NEAR(*q.currentUnbalance.mean, 6.0, 1e-9);
    EXPECT_NEAR(*q.currentUnbalance.max, 20.0, 1e-9);
    // Line voltages 3 % over the rated 380 V, within ±5 %.
    EXPECT_EQ(q.reading, VoltageReading::Line);
    EXPECT_NEAR(*q.voltageDeviation.mean, 3.0, 1e-4);
    EXPECT_DOUBLE_EQ(q.voltageDeviation.shareBeyond, 0);
    EXPECT_DOUBLE_EQ(*q.deratingFactor, 1.0); // the mean 0.6 % is below 1 %
    EXPECT_FALSE(q.notToBeRun);
    for (double x : {*q.voltageUnbalance.mean, *q.voltageUnbalance.p95, *q.currentUnbalance.p95})
        EXPECT_TRUE(std::isfinite(x));
}

// The counts are kept per hundredth of a percent, (k, k + 1]: a value exactly on a limit
// is not beyond it, the least amount above is; the largest values share the last count.
TEST(SupplyQuality, ValuesOnAndJustAboveALimit) {
    struct Case {
        double value, limit;
        bool beyond;
    };
    const Case cases[] = {
        {10.0, 10, false},   {10.000001, 10, true}, {9.995, 10, false},      {10.005, 10, true},
        {0.0, 0.01, false},  {0.01, 0.01, false},   {0.0100001, 0.01, true}, {0.004, 0.01, false},
        {100.0, 100, false}, {200.0, 100, true},    {200.001, 100, true},    {1e300, 100, true},
    };
    RecordedSampleEvaluation running;
    running.sample[sample::P] = 1;
    running.motorState = MotorRunState::Running;
    for (const Case& c : cases) {
        SupplyTally tally(380, {true, true, true});
        tally.add(running, SampleSupply{std::nullopt, c.value, std::nullopt});
        SupplyLimits limits;
        limits.currentUnbalance = c.limit;
        const SupplyFigure f = tally.finish(limits).currentUnbalance;
        EXPECT_DOUBLE_EQ(f.shareBeyond, c.beyond ? 1 : 0) << c.value << " against " << c.limit;
        EXPECT_DOUBLE_EQ(*f.max, c.value);
        // One sample: its 95th percentile is its own value, or the top of its hundredth.
        EXPECT_DOUBLE_EQ(*f.p95, c.value > 200 ? c.value : std::min(c.value, std::ceil(c.value * 100) / 100))
            << c.value;
    }
}

TEST(SupplyQuality, PhaseVoltagesAgainstTheRatedOverRootThree) {
    test::TempDir dir;
    std::vector<RawFrame> samples(5, RawFrame{10, 209, 1, 10, 209, 1, 10, 209, 1});
    test::writeRecording(dir / "run.KLN", test::exampleMotor(), samples, 5);
    const SupplyQuality q = evaluate(dir / "run.KLN").supply;
    EXPECT_EQ(q.reading, VoltageReading::Phase);
    EXPECT_NEAR(*q.voltageDeviation.mean, (209 / (380 / std::sqrt(3.0)) - 1) * 100, 1e-9); // −4.74 %
    EXPECT_DOUBLE_EQ(q.voltageDeviation.shareBeyond, 0);
    EXPECT_NE(supplyVerdictLine(q).find("电压偏差 -4.74 %（相电压），在 ±5 % 以内"), std::string::npos)
        << supplyVerdictLine(q);
}

TEST(SupplyQuality, MissingChannelsAndZeroMeansGiveNoFigure) {
    test::TempDir dir;
    RecordingHeader h;
    h.duration = 4;
    h.motor = test::exampleMotor();
    h.ctRed = h.ctYellow = 1; // blue not connected
    ASSERT_TRUE(test::writeRecordingFile(
        dir / "two.KLN", h, 4, [](std::uint64_t) { return RawFrame{10, 380, 1, 0, 0, 0, 10, 380, 1}; }, {}));
    SupplyQuality q = evaluate(dir / "two.KLN").supply;
    EXPECT_FALSE(q.voltageUnbalance.mean);
    EXPECT_FALSE(q.currentUnbalance.p95);
    EXPECT_EQ(q.voltageUnbalance.reason, "第2路互感器未接，不平衡度需要三路");
    EXPECT_FALSE(q.deratingFactor);
    EXPECT_NEAR(*q.voltageDeviation.mean, 0, 1e-9);
    EXPECT_NE(supplyVerdictLine(q).find("电压不平衡度 —（第2路互感器未接"), std::string::npos);

    // A stopped motor: no current, so no power drawn (the instrument's power never exceeds
    // U·I) and no running time to take the figures over.
    std::vector<RawFrame> zeros(3, RawFrame{0, 220, 0, 0, 220, 0, 0, 220, 0});
    test::writeRecording(dir / "zero.KLN", test::exampleMotor(), zeros, 3);
    q = evaluate(dir / "zero.KLN").supply;
    EXPECT_EQ(q.runningSamples, 0u);
    EXPECT_FALSE(q.voltageUnbalance.mean);
    EXPECT_FALSE(q.currentUnbalance.p95);
    EXPECT_EQ(q.currentUnbalance.reason, "记录中没有电动机取用功率的样本");
    EXPECT_EQ(q.voltageDeviation.reason, "记录中没有电动机取用功率的样本");
    EXPECT_DOUBLE_EQ(q.currentUnbalance.shareBeyond, 0);
    EXPECT_EQ(supplyVerdictLine(q).find("nan"), std::string::npos);
    EXPECT_NE(supplyVerdictLine(q).find("电流不平衡度 —（记录中没有电动机取用功率的样本）"),
              std::string::npos);
    // Per sample, a mean of zero is no figure (the export leaves its field empty).
    EXPECT_FALSE(sampleSupplyOf(zeros[0], {true, true, true}).currentUnbalance);
    EXPECT_DOUBLE_EQ(*sampleSupplyOf(zeros[0], {true, true, true}).voltageUnbalance, 0);

    // No rated voltage: no deviation.
    MotorParameters noVoltage = test::exampleMotor();
    noVoltage.ratedVoltage = 0;
    std::vector<RawFrame> running(3, RawFrame{10, 380, 1, 10, 380, 1, 10, 380, 1});
    test::writeRecording(dir / "nov.KLN", noVoltage, running, 3);
    EXPECT_EQ(evaluate(dir / "nov.KLN").supply.voltageDeviation.reason, "缺少电机参数：额定电压");
}

// Hostile samples for the tally: readings beyond arithmetic, zeros, one channel far above
// the others, a mean too small to divide by, unbalances exactly on a hundredth, phase and
// line voltages, samples without power or not derived among them.
std::vector<RecordedSampleEvaluation> hostileEvaluations() {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {0.0f, -0.0f, inf, -inf, nan, 3e38f, -3e38f, 1e-40f, 1e-30f, 1e30f};
    std::vector<RecordedSampleEvaluation> out;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 3000; ++k) {
        RecordedSampleEvaluation e;
        const float voltages[] = {380, 219.4f, 400, 289, 100, 1e-3f};
        const float u = voltages[next() % 6], i = static_cast<float>(next() % 3000) / 100;
        for (int c = 0; c < 3; ++c) {
            const float spread = (next() % 4 == 0) ? static_cast<float>(next() % 4000) / 1000 - 2 : 0;
            e.sample[3 * c] = i * (1 + spread) * (next() % 5 == 0 ? -1 : 1);
            e.sample[3 * c + 1] = u * (1 + spread / 10);
        }
        if (next() % 8 == 0) e.sample[next() % 9] = odd[next() % std::size(odd)];
        if (k % 7 == 0) { // unbalances of exactly 1 % or 2 %, on the limits below
            const float m = 200, d = k % 2 ? 1 : 2;
            e.sample[1] = e.sample[0] = m + m * d / 100;
            e.sample[4] = e.sample[3] = m - m * d / 100;
            e.sample[7] = e.sample[6] = m;
        }
        e.sample[sample::P] = next() % 6 == 0 ? -1.0f : next() % 9 == 0 ? odd[next() % std::size(odd)] : 1.0f;
        e.motorState = next() % 11 == 0 ? MotorRunState::NotDerived : MotorRunState::Running;
        e.errorNumber = next() % 13 == 0 ? 2 : 0;
        out.push_back(e);
    }
    return out;
}

void expectSameFigure(const SupplyFigure& a, const SupplyFigure& b, const char* what) {
    SCOPED_TRACE(what);
    auto same = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y));
    };
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_TRUE(same(a.mean, b.mean));
    EXPECT_TRUE(same(a.p95, b.p95));
    EXPECT_TRUE(same(a.max, b.max));
    EXPECT_EQ(a.shareBeyond, b.shareBeyond);
}

// A block added at once, with every number of lanes, tallies what its samples added one
// by one do, to the bit; a copy of the tally goes on as the tally itself.
TEST(SupplyQuality, BlockTallyIsTheSampleBySampleTally) {
    const std::vector<RecordedSampleEvaluation> samples = hostileEvaluations();
    SupplyLimits limits;
    limits.voltageUnbalanceDerate = 1;
    limits.voltageUnbalanceStop = 2;
    limits.currentUnbalance = 1;
    struct Case {
        double ratedVoltage;
        std::array<bool, 3> connected;
    };
    for (const Case& c : {Case{380, {true, true, true}}, Case{380, {true, false, true}}, Case{0, {true, true, true}}}) {
        SupplyTally one(c.ratedVoltage, c.connected);
        for (const RecordedSampleEvaluation& e : samples)
            one.add(e);
        const SupplyQuality expected = one.finish(limits);
        ASSERT_GT(expected.runningSamples, 1000u);
        if (c.ratedVoltage > 0 && c.connected[1]) {
            ASSERT_GT(expected.voltageUnbalance.samples, 1000u);
            ASSERT_GT(*expected.voltageUnbalance.p95, 1.0);
        }
        for (const int lanes : {1, 2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, rated " << c.ratedVoltage << ", blue "
                                            << c.connected[1]);
            SupplyTally block(c.ratedVoltage, c.connected);
            // Blocks of odd sizes, one across the tally's own runs of samples.
            block.add(samples.data(), 7, lanes);
            block.add(samples.data() + 7, 1000, lanes);
            SupplyTally copy = block;
            for (SupplyTally* t : {&block, &copy})
                t->add(samples.data() + 1007, samples.size() - 1007, lanes);
            for (const SupplyTally* t : {&block, &copy}) {
                const SupplyQuality q = t->finish(limits);
                EXPECT_EQ(q.runningSamples, expected.runningSamples);
                expectSameFigure(q.voltageUnbalance, expected.voltageUnbalance, "voltage unbalance");
                expectSameFigure(q.currentUnbalance, expected.currentUnbalance, "current unbalance");
                expectSameFigure(q.voltageDeviation, expected.voltageDeviation, "voltage deviation");
                EXPECT_EQ(q.reading, expected.reading);
                EXPECT_EQ(q.voltageUnbalanceShareBeyondStop, expected.voltageUnbalanceShareBeyondStop);
            }
        }
    }
}

// The verdict takes its samples a block at a time, the analysis window one by one: the
// economic figures and the supply's come out the same, to the bit.
TEST(SupplyQuality, EconomicTallyOfABlockIsThatOfItsSamples) {
    std::vector<RecordedSampleEvaluation> samples = hostileEvaluations();
    const MotorRunState states[] = {MotorRunState::Running, MotorRunState::BelowNoLoad, MotorRunState::Generating,
                                    MotorRunState::NoMotorData};
    for (std::size_t k = 0; k < samples.size(); ++k) {
        RecordedSampleEvaluation& e = samples[k];
        if (e.motorState != MotorRunState::NotDerived) e.motorState = states[k % 7 % 4];
        e.sample[sample::Q] = static_cast<float>(k % 13) - 6;
        e.operatingPoint = {static_cast<float>(k % 1300) / 10, 80, static_cast<float>(k % 11)};
    }
    const std::array<bool, 3> channels{true, true, true};
    EconomicTally one(test::exampleMotor(), {}, false, channels), block(test::exampleMotor(), {}, false, channels);
    for (const RecordedSampleEvaluation& e : samples)
        one.add(e);
    block.add(samples.data(), 1000);
    block.add(samples.data() + 1000, samples.size() - 1000);
    const EconomicVerdict a = one.finish(3600), b = block.finish(3600);
    ASSERT_TRUE(a.motor);
    const RecordingEconomics &x = a.recording, &y = b.recording;
    EXPECT_GT(x.running, 500u);
    EXPECT_GT(x.notDerived, 100u);
    for (const auto& [p, q] : {std::pair{x.samples, y.samples}, {x.running, y.running}, {x.belowNoLoad, y.belowNoLoad},
                               {x.generating, y.generating}, {x.noMotorData, y.noMotorData},
                               {x.notDerived, y.notDerived}})
        EXPECT_EQ(p, q);
    EXPECT_EQ(x.zoneSamples, y.zoneSamples);
    EXPECT_EQ(x.loadRateBins, y.loadRateBins);
    for (const auto& [p, q] : {std::pair{x.meanInputKw, y.meanInputKw}, {x.reactiveEnergyKvarh, y.reactiveEnergyKvarh},
                               {x.outputEnergyKwh, y.outputEnergyKwh}, {x.lossEnergyKwh, y.lossEnergyKwh},
                               {*x.meanRunningInputKw, *y.meanRunningInputKw},
                               {*x.weightedEfficiency, *y.weightedEfficiency}})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(p), std::bit_cast<std::uint64_t>(q)) << p << " " << q;
    expectSameFigure(a.supply.voltageUnbalance, b.supply.voltageUnbalance, "voltage unbalance");
    expectSameFigure(a.supply.currentUnbalance, b.supply.currentUnbalance, "current unbalance");
    expectSameFigure(a.supply.voltageDeviation, b.supply.voltageDeviation, "voltage deviation");
    EXPECT_EQ(a.supply.runningSamples, b.supply.runningSamples);
}

TEST(SupplyQuality, VerdictLineDeratesOrStops) {
    SupplyQuality q;
    q.voltageUnbalance.mean = 2.4;
    q.deratingFactor = voltageUnbalanceDerating(2.4);
    q.currentUnbalance.mean = 12;
    q.voltageDeviation.mean = 6;
    q.reading = VoltageReading::Line;
    EXPECT_EQ(supplyVerdictLine(q), "电压不平衡度 2.40 %，超过 1 %：电动机应降额至 92 % 运行；"
                                    "电压偏差 +6.00 %（线电压），超出 ±5 %；"
                                    "电流不平衡度 12.00 %，超过 10 %：应检查电动机及其接线");
    q.voltageUnbalance.mean = 6;
    q.deratingFactor.reset();
    q.notToBeRun = true;
    EXPECT_EQ(supplyVerdictLine(q).substr(0, supplyVerdictLine(q).find("；")),
              "电压不平衡度 6.00 %，超过 5 %：电动机不应运行");
    q.voltageUnbalance.mean = 0.5;
    q.deratingFactor = 1;
    q.notToBeRun = false;
    EXPECT_EQ(supplyVerdictLine(q).substr(0, supplyVerdictLine(q).find("；")),
              "电压不平衡度 0.50 %，不超过 1 %：无需降额");
}

TEST(SupplyQuality, DeratedLoadRateBesideTheVerdictsLoadRate) {
    test::TempDir dir;
    // A steady 2.4 % voltage unbalance at a running load.
    std::vector<RawFrame> samples(4,
                                  RawFrame{-12, 380 * 1.024f, 2, -12, 380 * 0.988f, 2, -12, 380 * 0.988f, 2});
    test::writeRecording(dir / "run.KLN", test::exampleMotor(), samples, 4);
    const EconomicVerdict v = evaluate(dir / "run.KLN");
    ASSERT_TRUE(v.recording.loadRateAtMeanInput);
    ASSERT_TRUE(v.supply.deratingFactor);
    EXPECT_NEAR(*v.supply.deratingFactor, 0.922, 1e-4);
    ASSERT_TRUE(v.supply.deratedLoadRate);
    EXPECT_NEAR(*v.supply.deratedLoadRate, *v.recording.loadRateAtMeanInput / *v.supply.deratingFactor,
                1e-12);
}

} // namespace
} // namespace keln

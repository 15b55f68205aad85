#include "motor/MotorEconomics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keln {
namespace {

const MotorParameters kSmall{4, 7.5f, 15.4f, 87, 5.0f, 0.4f, 380};
const MotorParameters kMedium{4, 18.5f, 35.9f, 91, 11.0f, 0.59f, 380};

// Equal to the expected value as far as its five significant digits say.
void expectDigits(double actual, double expected, const char* what) {
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 4);
    EXPECT_NEAR(actual, expected, 0.5 * unit + 1e-12) << what;
}

TEST(MotorEconomics, WorkedFigures) {
    struct Case {
        MotorParameters motor;
        double kq;
        double a, betaP, etaAtBetaPPct, qn, q0, betaJJ, betaJJ2, etaC1Pct;
    };
    const Case cases[] = {
        {kSmall, 0.1, 0.72069, 0.74500, 87.476, 5.3312, 3.2665, 0.88529, 0.78374, 81.933},
        {kMedium, 0.1, 1.23967, 0.68988, 91.537, 12.042, 7.2159, 0.87266, 0.76153, 85.911},
        // Without the reactive part the comprehensive figures are the active ones.
        {kMedium, 0.0, 1.23967, 0.68988, 91.537, 12.042, 7.2159, 0.68988, 0.47593, 91.000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Pn " << c.motor.ratedPower << " K_Q " << c.kq);
        EconomicSettings settings;
        settings.reactiveEquivalent = c.kq;
        MotorEconomicsGap gap;
        const auto m = motorEconomicsOf(c.motor, settings, gap);
        ASSERT_TRUE(m) << gap.reason;
        EXPECT_TRUE(gap.missingData.empty());
        expectDigits(m->loadLossKw, c.a, "a");
        expectDigits(m->activeEconomicLoadRate, c.betaP, "beta_P");
        expectDigits(m->efficiencyAtActiveEconomic * 100, c.etaAtBetaPPct, "eta at beta_P");
        expectDigits(m->ratedReactiveKvar, c.qn, "Qn");
        expectDigits(m->noLoadReactiveKvar, c.q0, "Q0");
        expectDigits(m->comprehensiveEconomicLoadRate, c.betaJJ, "beta_JJ");
        expectDigits(m->economicLowerLoadRate, c.betaJJ2, "beta_JJ squared");
        expectDigits(m->ratedComprehensiveEfficiency * 100, c.etaC1Pct, "eta_c(1)");
        // The efficiencies peak where the economic load rates say.
        for (double step : {-0.01, 0.01}) {
            EXPECT_LT(m->efficiencyAt(m->activeEconomicLoadRate + step), m->efficiencyAtActiveEconomic);
            EXPECT_LT(m->comprehensiveEfficiencyAt(m->comprehensiveEconomicLoadRate + step),
                      m->comprehensiveEfficiencyAt(m->comprehensiveEconomicLoadRate));
        }
    }
}

TEST(MotorEconomics, ZoneEdgesAreWhereTheComprehensiveEfficiencyCrossesItsLimits) {
    for (const MotorParameters& motor : {kSmall, kMedium}) {
        MotorEconomicsGap gap;
        const auto m = motorEconomicsOf(motor, {}, gap);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->efficiencyTolerance, 0.15);
        const double rated = m->ratedComprehensiveEfficiency;
        EXPECT_NEAR(m->comprehensiveEfficiencyAt(m->economicLowerLoadRate), rated, 1e-12);
        EXPECT_NEAR(m->comprehensiveEfficiencyAt(m->generalLowerLoadRate),
                    rated - 0.15 * (1 - m->ratedEfficiency), 1e-12);
        EXPECT_GT(m->generalLowerLoadRate, 0);
        EXPECT_LT(m->generalLowerLoadRate, m->economicLowerLoadRate);
        EXPECT_LT(m->comprehensiveEfficiencyAt(m->economicLowerLoadRate - 0.001), rated);
    }
    // Worked by hand for the 7.5 kW motor.
    MotorEconomicsGap gap;
    expectDigits(motorEconomicsOf(kSmall, {}, gap)->generalLowerLoadRate, 0.52145, "general zone edge");
}

TEST(MotorEconomics, ZoneOfLoadRates) {
    MotorEconomicsGap gap;
    const MotorEconomics m = *motorEconomicsOf(kSmall, {}, gap);
    const double econ = m.economicLowerLoadRate, general = m.generalLowerLoadRate;
    const struct {
        double loadRate;
        LoadZone zone;
    } cases[] = {
        {0, LoadZone::NonEconomic},
        {0.3, LoadZone::NonEconomic},
        {std::nextafter(general, 0.0), LoadZone::NonEconomic},
        {general, LoadZone::General},
        {0.65, LoadZone::General},
        {std::nextafter(econ, 0.0), LoadZone::General},
        {econ, LoadZone::Economic},
        {0.9, LoadZone::Economic},
        {1.0, LoadZone::Economic},
        {std::nextafter(1.0, 2.0), LoadZone::Overload},
        {1.1, LoadZone::Overload},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.zoneOf(c.loadRate), c.zone) << c.loadRate;
    EXPECT_STREQ(loadZoneName(LoadZone::Economic), "经济运行区");
    EXPECT_STREQ(loadZoneName(LoadZone::General), "一般运行区");
    EXPECT_STREQ(loadZoneName(LoadZone::NonEconomic), "非经济运行区");
    EXPECT_STREQ(loadZoneName(LoadZone::Overload), "过载");
}

TEST(MotorEconomics, ToleranceByRatedPowerOrSetting) {
    EXPECT_EQ(defaultEfficiencyTolerance(150), 0.15);
    EXPECT_EQ(defaultEfficiencyTolerance(160), 0.10);
    MotorParameters large = kMedium;
    large.ratedPower = 160;
    large.ratedCurrent = 290;
    large.noLoadPower = 4;
    large.noLoadCurrent = 80;
    large.ratedEfficiency = 95;
    MotorEconomicsGap gap;
    const auto byPower = motorEconomicsOf(large, {}, gap);
    ASSERT_TRUE(byPower) << gap.reason;
    EXPECT_EQ(byPower->efficiencyTolerance, 0.10);

    EconomicSettings wider;
    wider.efficiencyTolerance = 0.3;
    const auto set = motorEconomicsOf(large, wider, gap);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->efficiencyTolerance, 0.3);
    EXPECT_LT(set->generalLowerLoadRate, byPower->generalLowerLoadRate);
}

TEST(MotorEconomics, NoFiguresWithoutUsableData) {
    struct Case {
        const char* what;
        MotorParameters motor;
        EconomicSettings settings;
        std::vector<std::string> missing;
        const char* reasonPart;
    };
    EconomicSettings negative;
    negative.reactiveEquivalent = -0.1;
    const Case cases[] = {
        {"currents missing",
         {4, 7.5f, 0, 87, 0, 0.4f, 380},
         {},
         {"额定电流", "空载电流"},
         "缺少电机参数：额定电流、空载电流"},
        {"no data at all",
         {},
         {},
         {"电机极数", "额定功率", "额定电流", "额定效率", "空载电流", "空载功率", "额定电压"},
         "缺少电机参数"},
        {"negative no-load power",
         {4, 7.5f, 15.4f, 87, 5, -0.4f, 380},
         {},
         {"空载功率"},
         "电机参数缺少或无效：空载功率"},
        {"not a number", {4, 7.5f, 15.4f, NAN, 5, 0.4f, 380}, {}, {"额定效率"}, "额定效率"},
        // Rated loss 0.39 kW below the no-load power: the loss model has no load part.
        {"a below zero", {4, 7.5f, 15.4f, 95, 5, 0.4f, 380}, {}, {}, "损耗模型无定义"},
        {"no-load current above the rated",
         {4, 7.5f, 15.4f, 87, 40, 0.4f, 380},
         {},
         {},
         "空载电流 40 A 应小于额定电流 15.4 A"},
        {"negative K_Q", kSmall, negative, {}, "K_Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotorEconomicsGap gap;
        EXPECT_FALSE(motorEconomicsOf(c.motor, c.settings, gap));
        EXPECT_EQ(gap.missingData, c.missing);
        EXPECT_NE(gap.reason.find(c.reasonPart), std::string::npos) << gap.reason;
    }
}

} // namespace
} // namespace keln

#include "motor/EconomicSettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace keln {
namespace {

TEST(EconomicSettingsFile, DefaultsRoundTripAndHandEditedValues) {
    test::TempDir dir;
    const DataFolder folder(dir / "data");
    EXPECT_EQ(readEconomicSettings(folder), EconomicSettings{}); // no file yet

    EconomicSettings chosen;
    chosen.reactiveEquivalent = 0.05;
    chosen.hoursPerYear = 6000.5;
    chosen.pricePerKwh = 0.62;
    chosen.efficiencyTolerance = 0.1;
    chosen.motorPriceYuan = 12800;
    std::string error;
    ASSERT_TRUE(writeEconomicSettings(folder, chosen, error)) << error;
    EXPECT_EQ(readEconomicSettings(folder), chosen);
    EXPECT_FALSE(std::filesystem::exists(folder.settingsFile())); // Keln.dat is not this file

    chosen.efficiencyTolerance.reset(); // back to following the rated power
    chosen.motorPriceYuan.reset();
    ASSERT_TRUE(writeEconomicSettings(folder, chosen, error)) << error;
    EXPECT_EQ(readEconomicSettings(folder), chosen);

    // Values typed by hand: the unusable ones keep their defaults, each on its own.
    std::ofstream(folder.ownSettingsFile())
        << "[economic]\nkq=0,01\nhoursPerYear=9000\npricePerKwh=1.2\ntolerance=x\nmotorPrice=-5\n";
    EconomicSettings expected;
    expected.pricePerKwh = 1.2;
    EXPECT_EQ(readEconomicSettings(folder), expected);
}

TEST(EconomicSettingsFile, SupplyLimitsWithTheirDefaults) {
    test::TempDir dir;
    const DataFolder folder(dir / "data");
    const SupplyLimits defaults = readEconomicSettings(folder).supply;
    EXPECT_EQ(defaults.voltageDeviation, 5);
    EXPECT_EQ(defaults.voltageUnbalanceDerate, 1);
    EXPECT_EQ(defaults.voltageUnbalanceStop, 5);
    EXPECT_EQ(defaults.currentUnbalance, 10);

    // Saved with the economic settings, so that the file shows what can be set.
    std::string error;
    ASSERT_TRUE(writeEconomicSettings(folder, {}, error)) << error;
    std::ifstream in(folder.ownSettingsFile());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[supply]\nvoltageDeviation=5\nvoltageUnbalanceDerate=1\nvoltageUnbalanceStop=5\n"
                        "currentUnbalance=10\n"),
              std::string::npos)
        << text;

    // Edited by hand: both unbalance limits raised together; an unusable value keeps its
    // default alone.
    std::ofstream(folder.ownSettingsFile()) << "[supply]\nvoltageUnbalanceDerate=6\nvoltageUnbalanceStop="
                                               "8\nvoltageDeviation=-1\ncurrentUnbalance=12.5\n";
    const SupplyLimits read = readEconomicSettings(folder).supply;
    EXPECT_EQ(read.voltageUnbalanceDerate, 6);
    EXPECT_EQ(read.voltageUnbalanceStop, 8);
    EXPECT_EQ(read.voltageDeviation, 5);
    EXPECT_EQ(read.currentUnbalance, 12.5);

    // A derating limit above the stop limit is refused.
    std::ofstream(folder.ownSettingsFile()) << "[supply]\nvoltageUnbalanceDerate=7\n";
    EXPECT_EQ(readEconomicSettings(folder).supply.voltageUnbalanceDerate, 1);
}

} // namespace
} // namespace keln

#include "motor/EconomicSettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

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
    std::string error;
    ASSERT_TRUE(writeEconomicSettings(folder, chosen, error)) << error;
    EXPECT_EQ(readEconomicSettings(folder), chosen);
    EXPECT_FALSE(std::filesystem::exists(folder.settingsFile())); // Keln.dat is not this file

    chosen.efficiencyTolerance.reset(); // back to following the rated power
    ASSERT_TRUE(writeEconomicSettings(folder, chosen, error)) << error;
    EXPECT_EQ(readEconomicSettings(folder), chosen);

    // Values typed by hand: the unusable ones keep their defaults, each on its own.
    std::ofstream(folder.ownSettingsFile())
        << "[economic]\nkq=0,01\nhoursPerYear=9000\npricePerKwh=1.2\ntolerance=x\n";
    EconomicSettings expected;
    expected.pricePerKwh = 1.2;
    EXPECT_EQ(readEconomicSettings(folder), expected);
}

} // namespace
} // namespace keln

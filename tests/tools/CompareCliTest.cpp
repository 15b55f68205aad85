#include "support/MotorLibraryFixture.h"
#include "tools/CliTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace keln {
namespace {

using test::constantPower;
using test::csvRows;
using test::number;
using test::Row;
using test::runCli;

TEST(CompareCli, EightAgainstSevenKilowattsSaveExactly) {
    test::TempDir dir;
    test::writeRecording(dir / "before.KLN", test::adviceTestMotor(), constantPower(8), 50);
    test::writeRecording(dir / "after.KLN", test::adviceTestMotor(), constantPower(7), 50);
    const test::CliResult r = runCli({"compare", (dir / "before.KLN").string(), (dir / "after.KLN").string(),
                                      "--hours", "8000", "--price", "0.8", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = csvRows(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    Row row = rows[0];
    EXPECT_EQ(number(row["yearly_saving_kWh"]), 8000);
    EXPECT_EQ(number(row["yearly_saving_yuan"]), 6400);
    EXPECT_EQ(number(row["before_mean_input_kW"]), 8);
    EXPECT_EQ(number(row["after_mean_input_kW"]), 7);
    EXPECT_EQ(number(row["before_energy_per_running_hour_kWh"]), 8);
    EXPECT_DOUBLE_EQ(number(row["after_energy_per_running_hour_kWh"]), 7);
    EXPECT_EQ(number(row["before_running_pct"]), 100);
    // Running all the time: the zone shares of the running time add up.
    double shares = 0;
    for (const char* zone : {"economic", "general", "non_economic", "overload"})
        shares += number(row[std::string("after_") + zone + "_pct_of_running"]);
    EXPECT_DOUBLE_EQ(shares, 100);

    // Text and JSON carry the same saving.
    const test::CliResult text =
        runCli({"compare", (dir / "before.KLN").string(), (dir / "after.KLN").string()});
    EXPECT_NE(text.out.find("yearly_saving_yuan: 6400.00\n"), std::string::npos) << text.out;
    const test::CliResult json =
        runCli({"compare", (dir / "before.KLN").string(), (dir / "after.KLN").string(), "--format", "json"});
    EXPECT_NE(json.out.find("\"yearly_saving_yuan\": 6400\n"), std::string::npos) << json.out;

    // One side missing: named, its figures and the saving empty, exit status 1.
    const test::CliResult missing =
        runCli({"compare", (dir / "before.KLN").string(), (dir / "gone.KLN").string(), "--format", "json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("gone.KLN"), std::string::npos) << missing.err;
    EXPECT_NE(missing.out.find("\"yearly_saving_yuan\": null"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("\"after_mean_input_kW\": null"), std::string::npos) << missing.out;
    EXPECT_EQ(runCli({"compare", (dir / "before.KLN").string()}).status, 2);

    // A recording whose only sample cannot be derived has no mean power: no saving either.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    test::writeRecording(dir / "underived.KLN", test::adviceTestMotor(), {RawFrame{nan, nan, nan, 0, 0, 0, 0, 0, 0}}, 1);
    const test::CliResult underived = runCli({"compare", (dir / "before.KLN").string(),
                                              (dir / "underived.KLN").string(), "--format", "csv"});
    const std::vector<Row> underivedRows = csvRows(underived.out);
    ASSERT_EQ(underivedRows.size(), 1u) << underived.out << underived.err;
    row = underivedRows[0];
    EXPECT_EQ(row["yearly_saving_kWh"], "");
    EXPECT_EQ(row["yearly_saving_yuan"], "");
    EXPECT_EQ(row["after_mean_input_kW"], "");
    EXPECT_EQ(number(row["before_mean_input_kW"]), 8);
}

} // namespace
} // namespace keln

#include "motor/MotorLibrary.h"
#include "motor/MotorLibraryRecord.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

using test::readText;
using test::runCli;

TEST(MotorlibCli, BuildAndDumpRoundTrip) {
    test::TempDir dir;
    // Values the 3-byte reals hold exactly; a category sparse in codes, names with a
    // comma and quotes, rows of one category apart in the table.
    const std::string csv = "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,"
                            "noLoadCurrentA,noLoadPowerKw\n"
                            "\"小型, 4 极\",KA-132S-4,6,4,7.5,15.75,87.75,6,0.34375\n"
                            "高压,\"KAH \"\"A\"\"\",4875,6,200,48.4375,93.5,13.5625,3.625\n"
                            "\"小型, 4 极\",KA-80M-4,1,4,0.75,1.875,79,0.875,0.046875\n"
                            "特殊,KZ-1,6935,2,-1.5,0,100,0.0001220703125,1000000\n";
    std::ofstream(dir / "in.csv", std::ios::binary) << csv;
    const test::CliResult built =
        runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "lib").string()});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, ""); // nothing rounded
    EXPECT_EQ(readText(dir / "lib" / "KL_fe.txt"), "1,2,小型, 4 极\r\n3,3,高压\r\n4,4,特殊\r\n");
    EXPECT_EQ(readText(dir / "lib" / "bmindex.txt"),
              "1,6,KA-132S-4\r\n2,1,KA-80M-4\r\n1,4875,KAH \"A\"\r\n1,6935,KZ-1\r\n");
    EXPECT_EQ(std::filesystem::file_size(dir / "lib" / "KLALL.OBJ"), 6935u * 16);

    // The window's readers see the record, with the voltage of its code.
    const MotorRecordRead record = readMotorRecord(dir / "lib" / "KLALL.OBJ", 4875);
    ASSERT_EQ(record.status, MotorRecordRead::Status::Ok);
    EXPECT_EQ(motorParametersOf(record.bytes, 4875),
              (MotorParameters{6, 200, 48.4375f, 93.5f, 13.5625f, 3.625f, 3000}));
    EXPECT_EQ(readMotorRecord(dir / "lib" / "KLALL.OBJ", 2).bytes, MotorLibraryRecordBytes{}); // unused code

    const test::CliResult dumped = runCli({"motorlib", "dump", (dir / "lib").string()});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // Grouped by category; otherwise the table as it was given.
    const std::string grouped = "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,"
                                "noLoadCurrentA,noLoadPowerKw\n"
                                "\"小型, 4 极\",KA-132S-4,6,4,7.5,15.75,87.75,6,0.34375\n"
                                "\"小型, 4 极\",KA-80M-4,1,4,0.75,1.875,79,0.875,0.046875\n"
                                "高压,\"KAH \"\"A\"\"\",4875,6,200,48.4375,93.5,13.5625,3.625\n"
                                "特殊,KZ-1,6935,2,-1.5,0,100,0.00012207031,1000000\n";
    EXPECT_EQ(dumped.out, grouped);
}

TEST(MotorlibCli, ValuesTheFormatCannotHoldAreRoundedOnceAndSaidSo) {
    test::TempDir dir;
    std::ofstream(dir / "in.csv") << "c,m,1,4,7.5,15.4,87,6.2,0.4\n";
    ASSERT_EQ(runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "a").string()})
                  .status,
              0);
    const test::CliResult first =
        runCli({"motorlib", "dump", (dir / "a").string(), "--out", (dir / "a.csv").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const test::CliResult rebuilt =
        runCli({"motorlib", "build", "--csv", (dir / "a.csv").string(), "--out", (dir / "b").string()});
    ASSERT_EQ(rebuilt.status, 0);
    EXPECT_EQ(rebuilt.err, ""); // the dumped values are exact
    EXPECT_EQ(readText(dir / "a" / "KLALL.OBJ"), readText(dir / "b" / "KLALL.OBJ"));

    const test::CliResult again =
        runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "c").string()});
    EXPECT_NE(again.err.find("3 value(s) were rounded"), std::string::npos) << again.err;
}

TEST(MotorlibCli, BadTablesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"c,m,6936,4,7.5,15,87,6,0.4\n", "第 1 行：编码“6936”不是 1 至 6935 的整数"},
        {"c,m,0,4,7.5,15,87,6,0.4\n", "编码“0”"},
        {"c,m,1,4.5,7.5,15,87,6,0.4\n", "极数“4.5”不是 0 至 255 的整数"},
        {"c,m,1,4,7.5,x,87,6,0.4\n", "ratedCurrentA“x”不是数字"},
        {"c,m,1,4,7.5,15,87,6\n", "有 8 个字段，应为 9 个"},
        {"c,m,1,4,7.5,15,87,6,0.4\nc,n,1,4,7.5,15,88,6,0.4\n", "编码 1 给出了两组不同的数据（型号“m”和“n”）"},
        {"c,\"m\n\",1,4,7.5,15,87,6,0.4\n", "第 1 行：引号内有换行"},
        {"c,m,1,4,7.5,\x1b[2J,87,6,0.4\n", "ratedCurrentA“\\x1B[2J”不是数字"}, // inert on a terminal
    };
    for (const auto& [csv, expected] : cases) {
        SCOPED_TRACE(csv);
        test::TempDir dir;
        std::ofstream(dir / "in.csv") << csv;
        const test::CliResult r = runCli(
            {"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "lib").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "lib" / "KLALL.OBJ"));
    }
}

TEST(MotorlibCli, ShippedExampleLibraryIsBuiltFromItsTable) {
    const std::filesystem::path data = KELN_DATA_DIR;
    test::TempDir dir;
    const test::CliResult built =
        runCli({"motorlib", "build", "--csv", (data / "example-motors.csv").string(), "--out",
                (dir / "lib").string()});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");
    for (const char* name : {"KL_fe.txt", "bmindex.txt", "KLALL.OBJ"})
        EXPECT_EQ(readText(dir / "lib" / name), readText(data / "example" / name)) << name;
    EXPECT_EQ(runCli({"motorlib", "dump", (data / "example").string()}).out,
              readText(data / "example-motors.csv"));
}

// The dumped table never replaces a file of the library it is read from.
TEST(MotorlibCli, DumpRefusesTheLibrarysOwnFiles) {
    test::TempDir dir;
    std::ofstream(dir / "in.csv") << "c,m,1,4,7.5,15.4,87,6.2,0.4\n";
    ASSERT_EQ(runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "a").string()})
                  .status,
              0);
    for (const char* own : {"KL_fe.txt", "bmindex.txt", "KLALL.OBJ", "KLSET.txt"}) {
        SCOPED_TRACE(own);
        const std::string before = readText(dir / "a" / own);
        const test::CliResult r =
            runCli({"motorlib", "dump", (dir / "a").string(), "--out", (dir / "a" / own).string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("正在读取的文件本身"), std::string::npos) << r.err;
        EXPECT_EQ(readText(dir / "a" / own), before);
    }
}

// The library files cannot keep blanks at the edges of a name (their readers trim
// them), so a build drops them even inside quotes and dump gives back what was built.
TEST(MotorlibCli, BlanksAroundQuotedNamesAreTrimmedOnBothSides) {
    test::TempDir dir;
    std::ofstream(dir / "in.csv") << "\" 小型 \",\"  KA-80M-4 \",1,4,0.75,1.875,79,0.875,0.046875\n";
    ASSERT_EQ(runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "a").string()})
                  .status,
              0);
    EXPECT_EQ(readText(dir / "a" / "KL_fe.txt"), "1,1,小型\r\n");
    EXPECT_EQ(readText(dir / "a" / "bmindex.txt"), "1,1,KA-80M-4\r\n");
    const test::CliResult dumped =
        runCli({"motorlib", "dump", (dir / "a").string(), "--out", (dir / "a.csv").string()});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(readText(dir / "a.csv"),
              "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,"
              "noLoadCurrentA,noLoadPowerKw\n"
              "小型,KA-80M-4,1,4,0.75,1.875,79,0.875,0.046875\n");
}


// Names a spreadsheet would run as formulas are dumped with a leading ', which the build
// takes off again; numbers, negative ones too, stay numbers.
TEST(MotorlibCli, FormulaNamesAreDumpedAsTextAndBuiltBack) {
    test::TempDir dir;
    const std::string csv = "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,"
                            "noLoadCurrentA,noLoadPowerKw\n"
                            "@SUM(A1),=1+1,1,4,-1.5,15.75,87.75,6,0.34375\n"
                            "@SUM(A1),\"=cmd|' /C calc'!A0\",2,4,7.5,15.75,87.75,6,0.34375\n"
                            "@SUM(A1),'=quoted,3,4,7.5,15.75,87.75,6,0.34375\n"
                            "@SUM(A1),-5,4,4,7.5,15.75,87.75,6,0.34375\n";
    std::ofstream(dir / "in.csv", std::ios::binary) << csv;
    ASSERT_EQ(runCli({"motorlib", "build", "--csv", (dir / "in.csv").string(), "--out", (dir / "a").string()})
                  .status,
              0);
    // Built from the table, the library holds the names as typed.
    EXPECT_EQ(readText(dir / "a" / "bmindex.txt"), "1,1,=1+1\r\n2,2,=cmd|' /C calc'!A0\r\n3,3,=quoted\r\n4,4,-5\r\n");
    const test::CliResult dumped =
        runCli({"motorlib", "dump", (dir / "a").string(), "--out", (dir / "a.csv").string()});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(readText(dir / "a.csv"), "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,"
                                       "noLoadCurrentA,noLoadPowerKw\n"
                                       "'@SUM(A1),'=1+1,1,4,-1.5,15.75,87.75,6,0.34375\n"
                                       "'@SUM(A1),'=cmd|' /C calc'!A0,2,4,7.5,15.75,87.75,6,0.34375\n"
                                       "'@SUM(A1),'=quoted,3,4,7.5,15.75,87.75,6,0.34375\n"
                                       "'@SUM(A1),-5,4,4,7.5,15.75,87.75,6,0.34375\n");
    ASSERT_EQ(runCli({"motorlib", "build", "--csv", (dir / "a.csv").string(), "--out", (dir / "b").string()})
                  .status,
              0);
    for (const char* name : {"KL_fe.txt", "bmindex.txt", "KLALL.OBJ"})
        EXPECT_EQ(readText(dir / "b" / name), readText(dir / "a" / name)) << name;
}

} // namespace
} // namespace keln

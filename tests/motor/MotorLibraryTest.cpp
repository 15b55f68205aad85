#include "motor/MotorLibrary.h"
#include "motor/MotorLibraryCsv.h"
#include "motor/MotorSelection.h"
#include "motor/TextEncoding.h"
#include "platform/SheetTable.h"
#include "support/NamedPipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace keln {
namespace {

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// "小型电机" and "高压" in GBK.
const std::string kSmallGbk = "\xD0\xA1\xD0\xCD\xB5\xE7\xBB\xFA";
const std::string kHighGbk = "\xB8\xDF\xD1\xB9";

TEST(MotorLibrary, CategoryFileInEveryEncodingGivesTheSameCategories) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"GBK with CR LF", "1,3," + kSmallGbk + "\r\n4,5,\"" + kHighGbk + "\"\r\n"},
        {"UTF-8", "1,3,小型电机\n4,5,\"高压\"\n"},
        {"UTF-8 with BOM, no final line break", "\xEF\xBB\xBF 1 , 3 ,小型电机\r\n4,5,\"高压\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        writeBytes(dir / "KL_fe.txt", c.bytes);
        const MotorCategoryFile file = readMotorCategoryFile(dir / "KL_fe.txt");
        EXPECT_EQ(file.problem, "");
        EXPECT_EQ(file.categories, (std::vector<MotorCategory>{{1, 3, "小型电机"}, {4, 5, "高压"}}));
    }
}

TEST(MotorLibrary, UndecodableBytesAreMarkedNotDropped) {
    const DecodedText text = decodeTextFile("a\x81\xFF"
                                            "b");
    EXPECT_EQ(text.encoding, TextEncoding::Gb18030);
    EXPECT_GE(text.invalidSequences, 1u);
    EXPECT_EQ(text.utf8.front(), 'a');
    EXPECT_EQ(text.utf8.back(), 'b');
    EXPECT_TRUE(isValidUtf8(text.utf8));
}

TEST(MotorLibrary, FourByteGb18030SequencesAreDecoded) {
#ifdef _WIN32
    if (!IsValidCodePage(54936))
        GTEST_SKIP() << "this system has no code page 54936 (GB18030), as Wine has none: "
                        "GBK's two-byte characters are read through code page 936 there";
#endif
    // U+20000, beyond GBK (four bytes in GB18030), between two GBK names.
    const DecodedText text = decodeTextFile(kHighGbk + "\x95\x32\x82\x36" + kSmallGbk);
    EXPECT_EQ(text.encoding, TextEncoding::Gb18030);
    EXPECT_EQ(text.invalidSequences, 0u);
    EXPECT_EQ(text.utf8, "高压\U00020000小型电机");
}

TEST(MotorLibrary, ReadsEveryCategoryAndReportsBadLines) {
    test::TempDir dir;
    std::string bytes;
    for (int k = 0; k < 200; ++k) { // more than the 178 the original tables held
        bytes += std::to_string(k + 1) + "," + std::to_string(k + 1) + ",类别" + std::to_string(k) + "\n";
        if (k == 4) bytes += "x,7,坏行\n\n"; // line 6 is bad, the empty line 7 holds nothing
    }
    writeBytes(dir / "KL_fe.txt", bytes);
    const MotorCategoryFile file = readMotorCategoryFile(dir / "KL_fe.txt");
    ASSERT_EQ(file.categories.size(), 200u);
    EXPECT_EQ(file.categories[199].name, "类别199");
    EXPECT_NE(file.problem.find("KL_fe.txt"), std::string::npos) << file.problem;
    EXPECT_NE(file.problem.find("第 6 行"), std::string::npos) << file.problem;
}

TEST(MotorLibrary, MissingFilesAreNamed) {
    test::TempDir dir;
    EXPECT_NE(readMotorCategoryFile(dir / "KL_fe.txt").problem.find("KL_fe.txt"), std::string::npos);
    EXPECT_NE(readMotorIndexFile(dir / "bmindex.txt").problem.find("bmindex.txt"), std::string::npos);
    const MotorRecordRead record = readMotorRecord(dir / "KLALL.OBJ", 1);
    EXPECT_EQ(record.status, MotorRecordRead::Status::Unreadable);
    EXPECT_NE(record.problem.find("KLALL.OBJ"), std::string::npos);
}

TEST(MotorLibrary, NamedPipesAreRefusedNotWaitedOn) {
#ifdef _WIN32
    GTEST_SKIP() << test::kNoNamedPipes;
#else
    test::TempDir dir;
    const test::NamedPipe pipes[] = {test::NamedPipe(dir / "KL_fe.txt"), test::NamedPipe(dir / "bmindex.txt"),
                                     test::NamedPipe(dir / "KLALL.OBJ")};
    for (const test::NamedPipe& pipe : pipes)
        ASSERT_TRUE(pipe.made());
    for (const std::string& problem :
         {readMotorCategoryFile(dir / "KL_fe.txt").problem, readMotorIndexFile(dir / "bmindex.txt").problem,
          readMotorRecord(dir / "KLALL.OBJ", 1).problem})
        EXPECT_NE(problem.find("命名管道"), std::string::npos) << problem;
#endif
}

TEST(MotorLibrary, CategoryListsItsIndexLines) {
    test::TempDir dir;
    std::string bytes;
    for (int line = 1; line <= 1040; ++line)
        bytes +=
            std::to_string(line) + "," + std::to_string(100 + line) + ",KM-" + std::to_string(line) + "\r\n";
    writeBytes(dir / "bmindex.txt", bytes);
    const MotorIndexFile index = readMotorIndexFile(dir / "bmindex.txt");
    ASSERT_EQ(index.problem, "");

    const MotorCategoryModels models = modelsOfCategory(index, {10, 30, "c"}, dir / "bmindex.txt");
    ASSERT_EQ(models.models.size(), 21u);
    EXPECT_EQ(models.models[11].code, 121); // row twelve is index line 21
    EXPECT_EQ(models.models[11].model, "KM-21");
    EXPECT_EQ(models.problem, "");

    // More than 999 models: all listed.
    EXPECT_EQ(modelsOfCategory(index, {1, 1040, "c"}, dir / "bmindex.txt").models.size(), 1040u);

    // A category reaching past the end lists what is there and says so.
    const MotorCategoryModels past = modelsOfCategory(index, {1030, 1050, "尾"}, dir / "bmindex.txt");
    EXPECT_EQ(past.models.size(), 11u);
    EXPECT_NE(past.problem.find("1040"), std::string::npos) << past.problem;

    // A name of a megabyte, with a terminal's escape in it, is cut and made inert in the
    // message (it reaches the advice's note and stderr), never inside a character.
    std::string huge = "大型\x1b[2J";
    for (int i = 0; i < 350'000; ++i)
        huge += "电机";
    const std::string said = modelsOfCategory(index, {1030, 1050, huge}, dir / "bmindex.txt").problem;
    EXPECT_LT(said.size(), 600u);
    EXPECT_NE(said.find("类别“大型\\x1B[2J电机电机"), std::string::npos) << said;
    EXPECT_NE(said.find("电…”要求第 1030 至 1050 行"), std::string::npos) << said; // 80 characters
    EXPECT_TRUE(isValidUtf8(said));
}

TEST(MotorLibrary, BadIndexLinesKeepTheNumberingAndAreReported) {
    test::TempDir dir;
    writeBytes(dir / "bmindex.txt", "1,11,\xC8\xFD\xCF\xE0 A\n2,abc,B\n3,13,C\n");
    const MotorIndexFile index = readMotorIndexFile(dir / "bmindex.txt");
    ASSERT_EQ(index.lines.size(), 3u);
    EXPECT_EQ(index.lines[0].entry.model, "三相 A");
    const MotorCategoryModels models = modelsOfCategory(index, {1, 3, "c"}, dir / "bmindex.txt");
    ASSERT_EQ(models.models.size(), 2u);
    EXPECT_EQ(models.models[1].code, 13);
    EXPECT_NE(models.problem.find("第 2 行"), std::string::npos) << models.problem;
}

TEST(MotorLibrary, ModelRowsLineUpTheirBrackets) {
    EXPECT_EQ(modelListText(1, "A"), "  (1).A");
    EXPECT_EQ(modelListText(12, "A"), " (12).A");
    EXPECT_EQ(modelListText(123, "A"), "(123).A");
    EXPECT_EQ(modelListText(1000, "A"), "(1000).A");
}

TEST(MotorLibrary, RatedVoltageBoundaries) {
    const std::pair<int, float> table[] = {
        {1, 380},     {4874, 380},    {4875, 3000},   {5151, 3000}, {5152, 3300},  {5154, 3300},
        {5155, 6000}, {6894, 6000},   {6895, 6600},   {6896, 6600}, {6897, 10000}, {6915, 10000},
        {6916, 110},  {6922, 110},    {6923, 115},    {6924, 115},  {6925, 220},   {6931, 220},
        {6932, 230},  {6933, 283.5f}, {6934, 253.5f}, {6935, 100},  {0, 0},        {6936, 0},
    };
    for (const auto& [code, volts] : table)
        EXPECT_EQ(ratedVoltageForCode(code), volts) << code;
}

TEST(MotorLibrary, RecordBeyondTheEndOfTheDataFileIsNotRead) {
    test::TempDir dir;
    std::string bytes(16 * 2 + 15, '\0'); // two whole records and most of a third
    bytes[16] = 4;
    writeBytes(dir / "KLALL.OBJ", bytes);
    const MotorRecordRead second = readMotorRecord(dir / "KLALL.OBJ", 2);
    EXPECT_EQ(second.status, MotorRecordRead::Status::Ok);
    EXPECT_EQ(second.bytes[0], 4);
    for (int code : {3, 4, 0, -1})
        EXPECT_EQ(readMotorRecord(dir / "KLALL.OBJ", code).status, MotorRecordRead::Status::BeyondEnd)
            << code;
}

TEST(MotorLibrary, CodeBoxRoundsHalvesToEven) {
    const std::pair<const char*, std::optional<long long>> table[] = {
        {"0.5", 0},
        {"1.5", 2},
        {"2.5", 2},
        {" 12 ", 12},
        {"-0.4", 0},
        {"6935.4", 6935},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1e30", 1000000000000000LL},
    };
    for (const auto& [text, code] : table)
        EXPECT_EQ(motorCodeOf(text), code) << text;
}

// Fields of any CSV the program writes; a file name may hold a line break, and a row
// must not end inside it.
TEST(MotorLibrary, CsvFieldsAreQuotedWhereTheyNeedIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Y2-132M-4", "Y2-132M-4"},           {"小型电机", "小型电机"},         {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
        // Texts a spreadsheet program would run as formulas, and texts that are numbers.
        {"=1+1", "'=1+1"},                    {"+A1", "'+A1"},                  {"-A1", "'-A1"},
        {"@SUM(A1)", "'@SUM(A1)"},            {"\tx", "'\tx"},                 {"=a,b", "\"'=a,b\""},
        {"'=x", "''=x"},                      {"-5.25", "-5.25"},               {"+3", "+3"},
        {"-1e3", "-1e3"},                     {"'-5", "'-5"},                   {"a=b", "a=b"},
        {"-", "'-"},                          {"- 5", "'- 5"},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csvField(text), field) << text;
        // What the table's reader takes back, quotes of the field aside.
        if (field.front() != '"') {
            EXPECT_EQ(textOfFormulaSafe(field), text) << field;
        }
    }
}

} // namespace
} // namespace keln

#include "app/AppState.h"
#include "app/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "support/NamedPipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace keln {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::string bytes;
    EXPECT_TRUE(readWholeFile(p, bytes, nullptr));
    return bytes;
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(SettingsFile, WritesNineCrlfLinesWithSignPlace) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    state.settings.commPort = 2;
    state.settings.selectedCurve = 7;
    state.settings.runDuration = 3600;
    state.settings.ctRatio = 0.5f;
    state.settings.ptRatio = 100;
    state.settings.segmentHalfWidth = 10;
    state.settings.ctRed = 1, state.settings.ctBlue = 0, state.settings.ctYellow = 1;
    ASSERT_TRUE(WriteSettingsFile(state));
    EXPECT_EQ(readFile(state.dataFolder.settingsFile()),
              " 2\r\n 7\r\n 3600\r\n 0.5\r\n 100\r\n 10\r\n 1\r\n 0\r\n 1\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(SettingsFile, RoundTripIsExact) {
    const Settings cases[] = {
        {1, 0, 10, 1, 1, 5, 1, 1, 1},
        {8, 9, 59.99f, 0.3333333f, 0.1f, 20, 0, 0, 1},
        {-3, 3, 1.5f, 1234567, 6.6e-6f, 7, 1, 1, 0},
    };
    for (const Settings& s : cases) {
        const ParsedSettings back = parseSettingsText(formatSettingsText(s));
        EXPECT_TRUE(back.badLines.empty());
        EXPECT_EQ(back.values, s);
    }
}

TEST(SettingsFile, ReadSetsDerivedFields) {
    struct Case {
        const char* text;
        int method;
    };
    const Case cases[] = {
        {"1\r\n0\r\n 3600\r\n1\r\n1\r\n10\r\n1\r\n1\r\n0\r\n", 6},
        {"1\n0\n3600\n1\n1\n10\n0\n0\n1\n", 1}, // LF-only lines are read too
        {" 1\r\n 0\r\n 3600 \r\n 1\r\n 1\r\n 10\r\n 1\r\n 1\r\n 1\r\n", 7},
        {"\xEF\xBB\xBF 1\r\n 0\r\n 3600\r\n 1\r\n 1\r\n 10\r\n 1\r\n 1\r\n 1\r\n", 7}, // saved with a BOM
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        AppState state{DataFolder(dir.path())};
        writeFile(state.dataFolder.settingsFile(), c.text);
        const SettingsReadResult r = ReadSettingsFile(state);
        EXPECT_EQ(r.status, SettingsReadResult::Status::Read);
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(state.settings.runDuration, 3600);
        EXPECT_EQ(state.savedRunDuration, 3600);
        EXPECT_EQ(state.settings.segmentHalfWidth, 10);
        EXPECT_EQ(state.settings.measurementMethod(), c.method);
    }
}

TEST(SettingsFile, MissingFileGivesDefaultsAndIsWritten) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    state.settings.commPort = 5;
    state.settings.runDuration = 99;
    const SettingsReadResult r = ReadSettingsFile(state);
    EXPECT_EQ(r.status, SettingsReadResult::Status::CreatedDefaults);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(state.settings, Settings{});
    EXPECT_EQ(state.settings.measurementMethod(), 7);
    EXPECT_EQ(readFile(state.dataFolder.settingsFile()), " 1\r\n 0\r\n 10\r\n 1\r\n 1\r\n 5\r\n 1\r\n 1\r\n 1\r\n");
}

TEST(SettingsFile, DamagedFileUsesDefaultsPerLineAndIsKept) {
    struct Case {
        const char* text;
        std::vector<int> badLines;
    };
    const Case cases[] = {
        {" 3\r\n 6\r\n 20\r\n", {4, 5, 6, 7, 8, 9}},                           // short
        {" 3\r\n 6\r\n abc\r\n 2\r\n 2\r\n 10\r\n 1\r\n x\r\n 0\r\n", {3, 8}}, // not numbers
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9}},                                     // empty
        {" 99999\r\n 6\r\n 20\r\n 2\r\n 2\r\n 10\r\n 1\r\n 0\r\n 0\r\n", {1}}, // beyond a 16-bit integer
        // what the settings dialog refuses: a negative duration, a ratio of 0, a flag of 2
        {" 1\r\n 0\r\n-5\r\n 0\r\n 1\r\n 5\r\n 2\r\n 1\r\n 1\r\n", {3, 4, 7}},
        {" 1\r\n 0\r\n 10\r\n 1\r\n-0.5\r\n 5\r\n 1\r\n-1\r\n 1\r\n", {5, 8}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        AppState state{DataFolder(dir.path())};
        writeFile(state.dataFolder.settingsFile(), c.text);
        const SettingsReadResult r = ReadSettingsFile(state);
        EXPECT_EQ(r.status, SettingsReadResult::Status::Damaged);
        EXPECT_EQ(r.badLines, c.badLines);
        EXPECT_NE(r.message.find("Keln.dat"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("第 " + std::to_string(c.badLines.front())), std::string::npos) << r.message;
        EXPECT_EQ(readFile(state.dataFolder.settingsFile()), c.text); // left for the user to confirm
    }

    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    writeFile(state.dataFolder.settingsFile(), " 3\r\n 6\r\n abc\r\n 2\r\n");
    ReadSettingsFile(state);
    EXPECT_EQ(state.settings.commPort, 3);
    EXPECT_EQ(state.settings.selectedCurve, 6);
    EXPECT_EQ(state.settings.runDuration, 10); // default
    EXPECT_EQ(state.settings.ctRatio, 2);
    EXPECT_EQ(state.settings.ptRatio, 1);      // default

    // Out of range: the defaults, not the values, as for any bad line.
    writeFile(state.dataFolder.settingsFile(), " 2\r\n 0\r\n-5\r\n 0\r\n 3\r\n 5\r\n 2\r\n 0\r\n 1\r\n");
    ReadSettingsFile(state);
    EXPECT_EQ(state.settings.runDuration, 10);
    EXPECT_EQ(state.savedRunDuration, 10);
    EXPECT_EQ(state.settings.ctRatio, 1);
    EXPECT_EQ(state.settings.ptRatio, 3);
    EXPECT_EQ(state.settings.ctRed, 1);
    EXPECT_EQ(state.settings.measurementMethod(), 5);
}

// A pipe in the settings file's place would hold the start for good: it is reported
// as an unreadable file and the defaults are used.
TEST(SettingsFile, NamedPipeIsNotWaitedOn) {
#ifdef _WIN32
    GTEST_SKIP() << test::kNoNamedPipes;
#else
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    const test::NamedPipe pipe(state.dataFolder.settingsFile());
    ASSERT_TRUE(pipe.made());
    state.settings.ctRatio = 7;
    const SettingsReadResult r = ReadSettingsFile(state);
    EXPECT_EQ(r.status, SettingsReadResult::Status::Damaged);
    EXPECT_NE(r.message.find("命名管道"), std::string::npos) << r.message;
    EXPECT_EQ(state.settings, Settings{});
#endif
}

TEST(SettingsFile, FirstSixLeavesFlagsAndSavedDuration) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    writeFile(state.dataFolder.settingsFile(), " 2\r\n 3\r\n 60\r\n 5\r\n 10\r\n 20\r\n 1\r\n 1\r\n 1\r\n");
    state.settings.ctRed = 0, state.settings.ctBlue = 1, state.settings.ctYellow = 0;
    state.savedRunDuration = 7;
    EXPECT_TRUE(ReadSettingsFile(state, SettingsScope::FirstSix).message.empty());
    EXPECT_EQ(state.settings.commPort, 2);
    EXPECT_EQ(state.settings.runDuration, 60);
    EXPECT_EQ(state.settings.segmentHalfWidth, 20);
    EXPECT_EQ(state.savedRunDuration, 7);
    EXPECT_EQ(state.settings.ctRed, 0);
    EXPECT_EQ(state.settings.measurementMethod(), 2);
}

TEST(SettingsFile, FirstSixReportsOnlyItsOwnLines) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    writeFile(state.dataFolder.settingsFile(), " 2\r\n x\r\n 60\r\n");
    const SettingsReadResult r = ReadSettingsFile(state, SettingsScope::FirstSix);
    EXPECT_EQ(r.badLines, (std::vector<int>{2, 4, 5, 6}));
    EXPECT_NE(r.message.find("第 2、4、5、6 行"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("已随打开的记录重新写入"), std::string::npos) << r.message;
}

TEST(SettingsFile, FailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    writeFile(state.dataFolder.settingsFile(), "old");
    // A read-only settings file is not replaced.
    std::filesystem::permissions(state.dataFolder.settingsFile(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    std::string message;
    EXPECT_FALSE(WriteSettingsFile(state, &message));
    EXPECT_NE(message.find("无法写入设置文件"), std::string::npos);
    EXPECT_EQ(readFile(state.dataFolder.settingsFile()), "old");
}

} // namespace
} // namespace keln

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The program's folder on Windows is c:\keln\, created at the first start.
TEST(DataFolder, WindowsDefaultIsCKelnAndIsCreated) {
    const DataFolder folder(DataFolder::defaultDirectory());
    EXPECT_EQ(folder.directory(), fs::path("c:\\keln"));
    EXPECT_EQ(folder.settingsFile(), fs::path("c:\\keln\\Keln.dat"));
    // A user's own folder is only looked at, never written to.
    const bool existed = fs::exists(folder.directory());
    std::string error;
    ASSERT_TRUE(folder.ensureExists(&error)) << error;
    EXPECT_TRUE(fs::is_directory("C:\\KELN")); // names are the same whatever their case
    if (existed) return;
    EXPECT_TRUE(writeFileAtomically(folder.settingsFile(), " 1\r\n", &error)) << error;
    std::string back;
    EXPECT_TRUE(readWholeFile("c:/keln/Keln.dat", back, &error)) << error;
    EXPECT_EQ(back, " 1\r\n");
    fs::remove_all(folder.directory());
}
#endif

// Paths travel as UTF-8 and reach the file system whole, whatever its own spelling.
TEST(DataFolder, Utf8PathsReachTheFileSystemWhole) {
    const test::TempDir dir;
    const DataFolder folder(dir.path() / pathFromUtf8("数据 目录") / pathFromUtf8("子 目录"));
    std::string error;
    ASSERT_TRUE(folder.ensureExists(&error)) << error;
    const fs::path file = folder.directory() / pathFromUtf8("记录 一.KLN");
    ASSERT_TRUE(writeFileAtomically(file, "bytes", &error)) << error;
    bool found = false;
    for (const auto& entry : fs::directory_iterator(folder.directory()))
        found = found || pathToUtf8(entry.path().filename()) == "记录 一.KLN";
    EXPECT_TRUE(found);
    std::string back;
    EXPECT_TRUE(readWholeFile(pathFromUtf8(pathToUtf8(file)), back, &error)) << error;
    EXPECT_EQ(back, "bytes");
}

} // namespace
} // namespace keln

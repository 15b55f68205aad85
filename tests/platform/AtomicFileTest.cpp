#include "platform/AtomicFile.h"
#include "platform/ReplacementFile.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace keln {
namespace {

// Whatever is not a regular file is refused at once, for reading and writing alike,
// with a reason that says what it is.
TEST(AtomicFile, OnlyRegularFilesAreOpened) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    std::vector<std::pair<std::filesystem::path, const char*>> cases = {{dir / "folder", "文件夹"}};
#ifdef _WIN32
    cases.push_back({"NUL", "设备"});
#else
    const test::NamedPipe pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    cases.push_back({pipe.path(), "命名管道"});
    cases.push_back({"/dev/null", "设备"});
    // A loop of links is no file either; the reason is said in Chinese.
    std::filesystem::create_symlink(dir / "loop-b", dir / "loop-a");
    std::filesystem::create_symlink(dir / "loop-a", dir / "loop-b");
    cases.push_back({dir / "loop-a", "符号链接绕成了圈"});
#endif
    for (const auto& [path, says] : cases) {
        SCOPED_TRACE(path.string());
        for (const char* mode : {"rb", "r+b", "wb", "w+b", "ab"}) {
            SCOPED_TRACE(mode);
            std::string error;
            std::FILE* file = openFile(path, mode, &error);
            EXPECT_EQ(file, nullptr);
            if (file) std::fclose(file);
            EXPECT_NE(error.find(says), std::string::npos) << error;
        }
        std::string bytes, error;
        EXPECT_FALSE(readWholeFile(path, bytes, &error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.path()));
#endif

    // Regular files: read whole across the read buffer's size, and written over.
    std::string big(200'000, 'x');
    big[123'456] = '\0';
    ASSERT_TRUE(writeFileAtomically(dir / "file", big, nullptr));
    std::string back;
    EXPECT_TRUE(readWholeFile(dir / "file", back, nullptr));
    EXPECT_EQ(back, big);
    std::string error;
    EXPECT_FALSE(openFile(dir / "missing", "rb", &error));
    EXPECT_FALSE(error.empty());
}

// The settings file and the library files are written whole over the old ones; on
// Windows, where a file held open by another program cannot be replaced, the write fails
// and the old file stays as it was.
TEST(AtomicFile, AWriteReplacesTheOldFileWholeOrNotAtAll) {
    test::TempDir dir;
    const auto path = dir / "Keln.dat";
    const auto entries = [&] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++n;
        return n;
    };
    ASSERT_TRUE(writeFileAtomically(path, "the old settings, longer than the new", nullptr));
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "new", &error)) << error;
    std::string back;
    EXPECT_TRUE(readWholeFile(path, back, nullptr));
    EXPECT_EQ(back, "new");
    EXPECT_EQ(entries(), 1u);
#ifdef _WIN32
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(writeFileAtomically(path, "newer", &error));
    EXPECT_FALSE(error.empty());
    CloseHandle(held);
    EXPECT_TRUE(readWholeFile(path, back, nullptr));
    EXPECT_EQ(back, "new");
    EXPECT_EQ(entries(), 1u);
#endif
}

// The writer's own files have short names of their own, whatever the target's: a killed
// writer's is removed by the next write in the folder, a live writer's never, and files
// of other names are left alone.
TEST(AtomicFile, TemporaryFilesAreShortAndLeftoversOfKilledWritersGo) {
    test::TempDir dir;
    const std::string longName(255, 'k'); // at the system's limit: no room for a suffix
    ReplacementFile live;
    ASSERT_TRUE(live.create(dir / "other.csv"));
    const std::string liveName = live.path().filename().string();
    EXPECT_LT(liveName.size(), 24u) << liveName;
    EXPECT_EQ(live.path().parent_path(), dir.path());
    std::ofstream(dir / ".keln-12345678.tmp") << "a killed writer's";
    std::ofstream(dir / ".keln-notes.tmp") << "someone else's";

    std::string error;
    ASSERT_TRUE(writeFileAtomically(dir / longName, "whole", &error)) << error;
    std::string back;
    EXPECT_TRUE(readWholeFile(dir / longName, back, nullptr));
    EXPECT_EQ(back, "whole");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{longName, liveName, ".keln-notes.tmp"}));
    ASSERT_TRUE(live.finish() && live.replaceTarget());
    EXPECT_TRUE(std::filesystem::exists(dir / "other.csv"));
}

// A write cut off by the system's file-size limit (as by a full disk) says why, removes
// its unfinished file and keeps the old one.
TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoOther) {
#ifdef _WIN32
    GTEST_SKIP() << test::kNoFileSizeLimit;
#else
    test::TempDir dir;
    const auto path = dir / "lib.OBJ";
    ASSERT_TRUE(writeFileAtomically(path, "old", nullptr));
    std::string error;
    {
        test::FileSizeLimit full(8 * 1024);
        EXPECT_FALSE(writeFileAtomically(path, std::string(64 * 1024, 'x'), &error));
    }
    EXPECT_EQ(error, "文件超过了系统允许的大小");
    std::string back;
    EXPECT_TRUE(readWholeFile(path, back, nullptr));
    EXPECT_EQ(back, "old");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1);
#endif
}

} // namespace
} // namespace keln

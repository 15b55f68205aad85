#include "platform/AtomicFile.h"
#include "support/NamedPipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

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

} // namespace
} // namespace keln

#include "recording/FileCopy.h"
#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <sys/resource.h>

namespace keln {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& p) {
    std::string bytes;
    EXPECT_TRUE(readWholeFile(p, bytes, nullptr)) << p;
    return bytes;
}

// Every byte value, and more than one block of the copy.
std::string recordingBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 256);
    return bytes;
}

std::size_t leftovers(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().extension() == ".tmp";
    return n;
}

TEST(FileCopy, CopiesByteForByteReplacingTheDestination) {
    test::TempDir dir;
    const std::string source = recordingBytes(144 + 36 * 5000); // 180 KB
    writeFile(dir / "TEMP.KLX", source);
    writeFile(dir / "longer.KLN", std::string(400000, 'x'));
    writeFile(dir / "shorter.KLN", "abc");
    for (const char* name : {"new.KLN", "longer.KLN", "shorter.KLN"}) {
        const CopyResult r = FileCopy(dir / "TEMP.KLX", dir / name);
        EXPECT_EQ(r.status, CopyResult::Status::Copied) << name << r.message;
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(readFile(dir / name), source) << name;
    }
    EXPECT_EQ(readFile(dir / "TEMP.KLX"), source);
    EXPECT_EQ(leftovers(dir.path()), 0u);
}

TEST(FileCopy, OntoItselfUnderAnySpellingLeavesTheFile) {
    test::TempDir dir;
    const std::string source = recordingBytes(252);
    writeFile(dir / "A.KLN", source);
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "A.KLN", dir / "link.KLN");
    fs::create_hard_link(dir / "A.KLN", dir / "hard.KLN");
    const fs::path spellings[] = {dir / "A.KLN", dir / "sub" / ".." / "A.KLN", dir / "link.KLN",
                                  dir / "hard.KLN"};
    for (const fs::path& destination : spellings) {
        EXPECT_EQ(FileCopy(dir / "A.KLN", destination).status, CopyResult::Status::SameFile) << destination;
        EXPECT_EQ(readFile(dir / "A.KLN"), source);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.KLN"));
}

TEST(FileCopy, ALinkDestinationReplacesWhatItPointsTo) {
    test::TempDir dir;
    writeFile(dir / "TEMP.KLX", recordingBytes(252));
    writeFile(dir / "target.KLN", "old");
    fs::create_symlink(dir / "target.KLN", dir / "link.KLN");
    ASSERT_TRUE(FileCopy(dir / "TEMP.KLX", dir / "link.KLN").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.KLN"));
    EXPECT_EQ(readFile(dir / "target.KLN"), recordingBytes(252));
}

TEST(FileCopy, RefusalsLeaveTheDestinationAsItWas) {
    test::TempDir dir;
    writeFile(dir / "TEMP.KLX", recordingBytes(252));
    writeFile(dir / "keep.KLN", "precious");
    fs::create_directory(dir / "folder.KLN");
    struct Case {
        fs::path source, destination;
        CopyResult::Status status;
        const char* says;
    };
    const Case cases[] = {
        {dir / "missing.KLX", dir / "keep.KLN", CopyResult::Status::SourceMissing, "找不到文件"},
        {dir.path(), dir / "keep.KLN", CopyResult::Status::SourceMissing, "找不到文件"},
        {dir / "TEMP.KLX", dir / "folder.KLN", CopyResult::Status::Failed, "文件夹"},
        {dir / "TEMP.KLX", dir / "no-such-folder" / "x.KLN", CopyResult::Status::Failed, "无法"},
    };
    for (const Case& c : cases) {
        const CopyResult r = FileCopy(c.source, c.destination);
        EXPECT_EQ(r.status, c.status) << c.destination;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(readFile(dir / "keep.KLN"), "precious");
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.KLN"));
    EXPECT_EQ(leftovers(dir.path()), 0u);
}

TEST(FileCopy, AFailureMidwayKeepsTheOldDestination) {
    test::TempDir dir;
    writeFile(dir / "TEMP.KLX", recordingBytes(300000));
    writeFile(dir / "saved.KLN", "the earlier recording");
    CopyResult r;
    {
        test::FileSizeLimit limit(100000);
        r = FileCopy(dir / "TEMP.KLX", dir / "saved.KLN");
    }
    EXPECT_EQ(r.status, CopyResult::Status::Failed);
    EXPECT_NE(r.message.find("写入"), std::string::npos) << r.message;
    EXPECT_EQ(readFile(dir / "saved.KLN"), "the earlier recording");
    EXPECT_EQ(leftovers(dir.path()), 0u);
}

} // namespace
} // namespace keln

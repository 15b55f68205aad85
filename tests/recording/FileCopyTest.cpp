#include "platform/AtomicFile.h"
#include "platform/ReplacementFile.h"
#include "recording/FileCopy.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    fs::create_hard_link(dir / "A.KLN", dir / "hard.KLN");
    std::vector<fs::path> spellings = {dir / "A.KLN", dir / "sub" / ".." / "A.KLN", dir / "hard.KLN"};
#ifdef _WIN32
    // Names are the same whatever their case, and either slash separates folders.
    spellings.push_back(dir / "a.kln");
    spellings.push_back(fs::path(dir.path().generic_wstring() + L"/A.KLN"));
#else
    // Symbolic links need a privilege on Windows that users lack.
    fs::create_symlink(dir / "A.KLN", dir / "link.KLN");
    spellings.push_back(dir / "link.KLN");
#endif
    for (const fs::path& destination : spellings) {
        EXPECT_EQ(FileCopy(dir / "A.KLN", destination).status, CopyResult::Status::SameFile) << destination;
        EXPECT_EQ(readFile(dir / "A.KLN"), source);
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(dir / "link.KLN"));
#endif
}

TEST(FileCopy, ALinkDestinationReplacesWhatItPointsTo) {
#ifdef _WIN32
    GTEST_SKIP() << "creating a symbolic link needs a privilege on Windows that users lack";
#endif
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
#ifdef _WIN32
    GTEST_SKIP() << test::kNoFileSizeLimit;
#else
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
#endif
}

#ifdef _WIN32
// On Windows a file that another program holds open cannot be replaced: the copy fails,
// the old file stays as it was and nothing is left behind; let go, it is replaced.
TEST(FileCopy, ADestinationHeldOpenElsewhereStaysAsItWas) {
    test::TempDir dir;
    writeFile(dir / "TEMP.KLX", recordingBytes(300000));
    writeFile(dir / "saved.KLN", "the earlier recording");
    HANDLE held = CreateFileW((dir / "saved.KLN").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const CopyResult r = FileCopy(dir / "TEMP.KLX", dir / "saved.KLN");
    CloseHandle(held);
    EXPECT_EQ(r.status, CopyResult::Status::Failed);
    EXPECT_NE(r.message.find("无法替换文件"), std::string::npos) << r.message;
    EXPECT_EQ(readFile(dir / "saved.KLN"), "the earlier recording");
    EXPECT_EQ(leftovers(dir.path()), 0u);

    EXPECT_EQ(FileCopy(dir / "TEMP.KLX", dir / "saved.KLN").status, CopyResult::Status::Copied);
    EXPECT_EQ(readFile(dir / "saved.KLN"), recordingBytes(300000));
}
#endif

TEST(FileCopy, ACopyKilledMidwayIsRecognisedAndClearedByTheNextCopy) {
    test::TempDir dir;
    writeFile(dir / "TEMP.KLX", recordingBytes(300000));
    writeFile(dir / "saved.KLN", "the earlier recording");

#ifdef _WIN32
    // No fork() here to kill a copy midway for real: its leftover, as it would be named.
    writeFile(dir / "saved.KLN.keln-unfinished-424242.tmp", recordingBytes(100000));
#else
    // A copy killed midway, for real: a child process that the full disk's signal ends.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileCopy(dir / "TEMP.KLX", dir / "saved.KLN");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(dir / "saved.KLN"), "the earlier recording");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".tmp") left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".keln-"))
        << left[0]; // says what it is, short whatever the target's name
#endif

    // Leftovers under the name earlier versions gave them go as well; files that only
    // look similar, or belong to another target, stay.
    writeFile(dir / "saved.KLN.copy-123456.tmp", "an earlier version's leftover");
    const char* kept[] = {"other.KLN.keln-unfinished-1.tmp", "saved.KLN.copy-notes.tmp", "saved.KLN.tmp"};
    for (const char* name : kept)
        writeFile(dir / name, "not ours to remove");
    // A copy to the same target that is still being written (another copy of the program).
    ReplacementFile busy;
    ASSERT_TRUE(busy.create(dir / "saved.KLN"));

    ASSERT_EQ(FileCopy(dir / "TEMP.KLX", dir / "saved.KLN").status, CopyResult::Status::Copied);
    EXPECT_EQ(readFile(dir / "saved.KLN"), recordingBytes(300000));
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".tmp") after.insert(entry.path().filename().string());
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(busy.path().filename().string());
    EXPECT_EQ(after, expected);
}

} // namespace
} // namespace keln

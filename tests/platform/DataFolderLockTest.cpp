#include "platform/DataFolderLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace keln {
namespace {

namespace fs = std::filesystem;

// The process number that the lock file names.
std::string holderOf(const fs::path& folder) {
    std::ifstream in(folder / "Keln.lock");
    std::string line;
    std::getline(in, line);
    return line;
}

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

TEST(DataFolderLockTest, HeldUntilReleasedAndFailuresAreNamed) {
    test::TempDir dir;
    const DataFolder folder(dir.path());
    std::string message;
    auto holder = std::make_unique<DataFolderLock>();
    ASSERT_EQ(holder->acquire(folder, &message), DataFolderLock::Outcome::Acquired) << message;
    EXPECT_EQ(holderOf(dir.path()), std::to_string(processId()));

    DataFolderLock other;
    EXPECT_EQ(other.acquire(folder, &message), DataFolderLock::Outcome::HeldByAnotherCopy);
    EXPECT_NE(message.find(pathToUtf8(dir.path())), std::string::npos) << message;
    EXPECT_FALSE(other.held());

    holder.reset();
    EXPECT_EQ(other.acquire(folder, &message), DataFolderLock::Outcome::Acquired) << message;
    EXPECT_TRUE(other.held());

    // A folder where no lock file can be made: refused with the file named.
    const DataFolder missing(dir / "missing");
    DataFolderLock none;
    EXPECT_EQ(none.acquire(missing, &message), DataFolderLock::Outcome::Failed);
    EXPECT_NE(message.find("Keln.lock"), std::string::npos) << message;
}

} // namespace
} // namespace keln

// The motor library's three files as one set: written whole or not at all, and refused
// by every reader when they are not one build's.
#include "motor/MotorLibrary.h"
#include "motor/MotorLibraryCsv.h"
#include "motor/MotorLibrarySet.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace keln {
namespace {

namespace fs = std::filesystem;

MotorLibraryFiles libraryOf(const std::string& category, const std::string& model, float powerKw, int code) {
    MotorLibraryFiles files;
    std::string error;
    EXPECT_TRUE(buildMotorLibrary({{category, model, code, {4, powerKw, 15.75f, 87.75f, 6, 0.34375f, 380}}}, files,
                                  error))
        << error;
    return files;
}

[[maybe_unused]] std::string bytesOf(const fs::path& path) { // the full-disk test is not built on Windows
    std::string bytes;
    readWholeFile(path, bytes, nullptr);
    return bytes;
}

void writeSet(const fs::path& folder, const MotorLibraryFiles& files) {
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(writeMotorLibrarySet(folder, files.categories, files.index, files.data, error)) << error;
}

// Every reader of the library says the same problem, or none.
void expectReadersSay(const DataFolder& folder, const std::string& problem) {
    EXPECT_EQ(readMotorCategoryFile(folder.categoryFile()).problem, problem);
    EXPECT_EQ(readMotorIndexFile(folder.indexFile()).problem, problem);
    const MotorRecordRead record = readMotorRecord(folder.motorDataFile(), 1);
    EXPECT_EQ(record.problem, problem);
    EXPECT_EQ(record.status == MotorRecordRead::Status::Ok, problem.empty());
    std::vector<MotorLibraryRow> rows;
    std::string error, note;
    EXPECT_EQ(readMotorLibraryRows(folder.directory(), rows, error, note), problem.empty());
    if (!problem.empty()) {
        EXPECT_EQ(error, problem);
    }
}

TEST(MotorLibrarySet, ReadersRefuseFilesOfDifferentBuilds) {
    test::TempDir dir;
    // Two builds of one shape: the same codes, other names and data. (A file the same in
    // both would belong to either: only files that differ can tell the builds apart.)
    writeSet(dir / "old", libraryOf("小型", "KA-OLD", 7.5f, 1));
    writeSet(dir / "new", libraryOf("中型", "KA-NEW", 11, 1));
    struct Case {
        const char* what;
        const char* categories; // which build each file comes from
        const char* index;
        const char* data;
        const char* list;       // nullptr: no list
        const char* refusal;    // part of the problem; nullptr: read as a set
    };
    const Case cases[] = {
        {"one build", "new", "new", "new", "new", nullptr},
        {"the names replaced, the data not (a full disk)", "new", "new", "old", "new", "不是同一套"},
        // Stopped right after the list, or a whole library put in by hand over a built one.
        {"the list of another build", "old", "old", "old", "new", nullptr},
        {"only the data replaced", "old", "old", "new", "old", "不是同一套"},
        {"a library from elsewhere, no list", "new", "new", "old", nullptr, nullptr},
        {"a damaged list", "new", "new", "new", "damaged", "已损坏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataFolder folder(dir / "mixed");
        fs::remove_all(folder.directory());
        fs::create_directories(folder.directory());
        fs::copy_file(dir / c.categories / "KL_fe.txt", folder.categoryFile());
        fs::copy_file(dir / c.index / "bmindex.txt", folder.indexFile());
        fs::copy_file(dir / c.data / "KLALL.OBJ", folder.motorDataFile());
        if (c.list && std::string(c.list) == "damaged")
            std::ofstream(folder.librarySetFile(), std::ios::binary) << "KELN motor library set 1\nKL_fe.txt 12";
        else if (c.list)
            fs::copy_file(dir / c.list / "KLSET.txt", folder.librarySetFile());
        const std::string problem = motorLibrarySetProblem(folder.directory());
        if (!c.refusal) {
            EXPECT_EQ(problem, "");
            expectReadersSay(folder, "");
            continue;
        }
        EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
        EXPECT_NE(problem.find(pathToUtf8(folder.directory())), std::string::npos) << problem;
        expectReadersSay(folder, problem);
    }
}

TEST(MotorLibrarySet, AFullDiskLeavesTheOldSetAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << test::kNoFileSizeLimit;
#else
    test::TempDir dir;
    const DataFolder folder(dir / "lib");
    const MotorLibraryFiles old = libraryOf("小型", "KA-OLD", 7.5f, 1);
    writeSet(folder.directory(), old);
    const std::string oldList = bytesOf(folder.librarySetFile());
    // The new data file (6900 records) does not fit; the text files would.
    const MotorLibraryFiles next = libraryOf("中型", "KA-NEW", 11, 6900);
    std::string error;
    {
        const test::FileSizeLimit limit(4096);
        EXPECT_FALSE(writeMotorLibrarySet(folder.directory(), next.categories, next.index, next.data, error));
    }
    EXPECT_NE(error.find("无法写入电机参数库文件" + quotedPath(folder.motorDataFile())), std::string::npos) << error;
    EXPECT_NE(error.find("电机参数库未改变"), std::string::npos) << error;
    EXPECT_EQ(bytesOf(folder.categoryFile()), old.categories);
    EXPECT_EQ(bytesOf(folder.indexFile()), old.index);
    EXPECT_EQ(bytesOf(folder.motorDataFile()), old.data);
    EXPECT_EQ(bytesOf(folder.librarySetFile()), oldList);
    // Nothing of the attempt is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.directory()))
        names.push_back(pathToUtf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KLALL.OBJ", "KLSET.txt", "KL_fe.txt", "bmindex.txt"}));
    expectReadersSay(folder, "");

    ASSERT_TRUE(writeMotorLibrarySet(folder.directory(), next.categories, next.index, next.data, error)) << error;
    EXPECT_EQ(bytesOf(folder.motorDataFile()), next.data);
    expectReadersSay(folder, "");
#endif
}

} // namespace
} // namespace keln

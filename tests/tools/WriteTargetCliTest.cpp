// Where keln-cli's files may go: every --out goes through the one writer, which refuses
// what is not a regular file, the input itself and a read-only file, and leaves nothing
// of its own behind.
#include "platform/SheetTable.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace keln {
namespace {

namespace fs = std::filesystem;

fs::path writeRun(const fs::path& path, std::uint64_t samples) {
    const RecordingHeader h = test::exampleHeader(static_cast<float>(samples), 3600);
    test::writeRecordingFile(
        path, h, samples, [](std::uint64_t k) { return test::balancedSample(static_cast<float>(k % 13), 6); },
        RecordingTrailer{});
    return path;
}

// Names in the folder that a writer would have left: its own temporary files.
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Target {
    const char* what;
    // Makes the target in the folder (beside run.KLN) and gives the --out to use.
    std::function<fs::path(const fs::path& dir)> make;
    const char* refusal; // part of the reason, or nullptr when the export is written
};

TEST(WriteTargetCli, ExportRefusesWhatItMustNotReplace) {
    const std::vector<Target> targets = {
        {"a new file", [](const fs::path& d) { return d / "out.csv"; }, nullptr},
        {"a name of 255 bytes", [](const fs::path& d) { return d / (std::string(251, 'n') + ".csv"); },
         nullptr},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "folder");
             return d / "folder";
         },
         "文件夹"},
        {"the input itself", [](const fs::path& d) { return d / "run.KLN"; }, "正在读取的文件本身"},
        {"the input under another spelling", [](const fs::path& d) { return d / "." / "run.KLN"; },
         "正在读取的文件本身"},
        {"a read-only file",
         [](const fs::path& d) {
             std::ofstream(d / "old.csv") << "old";
             fs::permissions(d / "old.csv",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return d / "old.csv";
         },
         "只读"},
#ifndef _WIN32
        {"a link to the input",
         [](const fs::path& d) {
             fs::create_symlink("run.KLN", d / "link.csv");
             return d / "link.csv";
         },
         "正在读取的文件本身"},
        {"a named pipe",
         [](const fs::path& d) {
             ::mkfifo((d / "pipe").c_str(), 0644);
             return d / "pipe";
         },
         "命名管道"},
        {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, "设备"},
        {"a link to a device",
         [](const fs::path& d) {
             fs::create_symlink("/dev/null", d / "null.csv");
             return d / "null.csv";
         },
         "设备"},
#endif
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        test::TempDir dir;
        const fs::path run = writeRun(dir / "run.KLN", 50);
        const std::string recordingBytes = test::readText(run);
        const fs::path out = t.make(dir.path());
        const bool existed = fs::exists(fs::symlink_status(out));
        const fs::file_type type = fs::symlink_status(out).type();
        const std::string before = fs::is_regular_file(out) ? test::readText(out) : std::string();

        const test::CliResult r = test::runCli({"export", run.string(), "--out", out.string()});
        if (t.refusal) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(has(r.err, t.refusal)) << r.err;
            EXPECT_TRUE(has(r.err, out.string())) << r.err; // the user's name, never a temporary one
            EXPECT_EQ(fs::symlink_status(out).type(), type);
            if (existed && type == fs::file_type::regular) {
                EXPECT_EQ(test::readText(out), before);
            }
        } else {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(has(test::readText(out), "sample,elapsed_s")) << test::readText(out).substr(0, 200);
        }
        EXPECT_EQ(test::readText(run), recordingBytes);
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    }
}

// A link as --out leads to its file, which takes the export; the link stays a link.
TEST(WriteTargetCli, ALinkAsTargetWritesTheFileItNames) {
#ifdef _WIN32
    GTEST_SKIP() << "links need rights a Windows user rarely has";
#else
    test::TempDir dir;
    const fs::path run = writeRun(dir / "run.KLN", 20);
    fs::create_directory(dir / "kept");
    std::ofstream(dir / "kept" / "real.csv") << "old";
    fs::create_symlink(dir / "kept" / "real.csv", dir / "link.csv");
    const test::CliResult r = test::runCli({"export", run.string(), "--out", (dir / "link.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_TRUE(has(test::readText(dir / "kept" / "real.csv"), "sample,elapsed_s"));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(temporaries(dir / "kept"), std::vector<std::string>{});
#endif
}

// Two exports to one file at once both finish whole; the file is one of them.
TEST(WriteTargetCli, TwoWritersOfOneTargetBothFinishWhole) {
    test::TempDir dir;
    const fs::path run = writeRun(dir / "run.KLN", 20000);
    const fs::path out = dir / "out.csv";
    test::CliResult first, second;
    std::thread other([&] { second = test::runCli({"export", run.string(), "--out", out.string()}); });
    first = test::runCli({"export", run.string(), "--out", out.string()});
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    const test::CliResult whole = test::runCli({"export", run.string()});
    EXPECT_EQ(test::readText(out), whole.out);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

#ifndef _WIN32

// Past the system's file-size limit the write fails as on a full disk, for every command
// that writes a file: said in Chinese with the user's file, no line of another library's
// own, the unfinished files removed, the old file kept.
TEST(WriteTargetCli, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    test::TempDir dir, capture;
    const fs::path run = writeRun(dir / "run.KLN", 2000);
    fs::create_directories(dir / "plant");
    writeRun(dir / "plant" / "a.KLN", 20);
    std::ofstream(dir / "motors.csv") << "c,m,6900,4,7.5,15.75,87.75,6,0.34375\n";
    struct Case {
        const char* what;
        fs::path out;      // the file the command would replace
        std::string args;  // after keln-cli
        const char* limit; // 1 KiB blocks
        bool available = true;
    };
    const std::string cli = test::cliPath();
    const Case cases[] = {
        {"export", dir / "out.csv", "export '" + run.string() + "' --out '" + (dir / "out.csv").string() + "'",
         "16"},
        {"report", dir / "out.pdf", "report '" + run.string() + "' --out '" + (dir / "out.pdf").string() + "'",
         "16", fs::exists(fs::path(cli).parent_path() / "keln-report")},
        {"survey workbook", dir / "out.xlsx",
         "survey '" + (dir / "plant").string() + "' --format xlsx --out '" + (dir / "out.xlsx").string() + "'",
         "2", workbooksAvailable()},
        {"motor library", dir / "lib" / "KLALL.OBJ",
         "motorlib build --csv '" + (dir / "motors.csv").string() + "' --out '" + (dir / "lib").string() + "'",
         "16"},
    };
    fs::create_directories(dir / "lib");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.available) continue; // this build cannot write it at all
        std::ofstream(c.out) << "old";
        const test::CliResult r =
            test::runShell(std::string("ulimit -f ") + c.limit + "; exec '" + cli + "' " + c.args, capture.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.err, "“" + c.out.string() + "”") || has(r.err, c.out.string())) << r.err;
        EXPECT_TRUE(has(r.err, "文件超过了系统允许的大小")) << r.err;
        for (const char* foreign : {"File size", "[ERROR]", "Zip", ".keln-"})
            EXPECT_FALSE(has(r.err, foreign)) << r.err;
        EXPECT_EQ(test::readText(c.out), "old");
        EXPECT_EQ(temporaries(c.out.parent_path()), std::vector<std::string>{});
    }
}

// Every command checks its standard output before it ends: a full disk is an error.
TEST(WriteTargetCli, StandardOutputThatCannotBeWrittenIsAnError) {
    test::TempDir dir, capture;
    const fs::path run = writeRun(dir / "run.KLN", 20);
    const std::string cli = "'" + test::cliPath() + "' ";
    for (const std::string& args : {"info '" + run.string() + "'", "export '" + run.string() + "'",
                                    "verdict '" + run.string() + "'", std::string("--help")}) {
        SCOPED_TRACE(args);
        const test::CliResult r = test::runShell(cli + args + " >/dev/full", capture.path());
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(has(r.err, "磁盘已满")) << r.err;
    }
}

#endif

} // namespace
} // namespace keln

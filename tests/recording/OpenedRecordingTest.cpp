#include "recording/OpenedRecording.h"
#include "platform/DataFolder.h"
#include "support/ExampleRecording.h"
#include "support/SparseFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace keln {
namespace {

TEST(OpenedRecording, TransformerFlagsMustBeExactlyZeroOrOne) {
    struct Case {
        float red, blue, yellow;
        std::optional<TransformerFlags> flags;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {1, 0, 1, TransformerFlags{1, 0, 1}},
        {0, 1, 1, TransformerFlags{0, 1, 1}},
        {-0.0f, 1, 0, TransformerFlags{0, 1, 0}},
        {0.6f, 0.4f, 1.4f, std::nullopt}, // no run writes a flag that must be rounded
        {1.0000001f, 0, 0, std::nullopt},
        {2, 0, 1, std::nullopt},
        {1, -1, 1, std::nullopt},
        {1, 1, 36000.5f, std::nullopt}, // a start time where a flag belongs
        {nan, 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingHeader h;
        h.ctRed = c.red, h.ctBlue = c.blue, h.ctYellow = c.yellow;
        EXPECT_EQ(transformerFlagsOf(h), c.flags) << c.red << " " << c.blue << " " << c.yellow;
    }
}

TEST(OpenedRecording, ReadsTheMotorAndFlagsOrSaysWhyNot) {
    test::TempDir dir;
    const MotorParameters motor{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380};
    auto write = [&](const char* name, float red, const MotorParameters& written) {
        RecordingWriter w;
        RecordingHeader h;
        h.motor = written;
        h.ctRed = red, h.ctBlue = 1, h.ctYellow = 1;
        ASSERT_TRUE(w.create(dir / name));
        ASSERT_TRUE(w.writeHeader(h));
        ASSERT_TRUE(w.appendSample({}));
        ASSERT_TRUE(w.close());
    };
    write("good.KLN", 0, motor);
    write("alien.KLN", 7, motor);
    std::ofstream(dir / "short.KLN", std::ios::binary) << std::string(40, '\0');

    std::string error;
    const auto opened = readRecordingForOpen(dir / "good.KLN", error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->motor, motor);
    EXPECT_EQ(opened->flags, (TransformerFlags{0, 1, 1}));

    EXPECT_EQ(opened->completeness, RecordingCompleteness::WithoutTrailer);

    // A corrupt header's values beyond arithmetic are no nameplate's: never passed on.
    MotorParameters corrupt = motor;
    corrupt.ratedPower = std::nanf("");
    corrupt.ratedVoltage = -std::numeric_limits<float>::infinity();
    write("corrupt.KLN", 1, corrupt);

    const std::pair<const char*, const char*> refused[] = {{"alien.KLN", "不是本程序的记录文件"},
                                                           {"corrupt.KLN", "额定功率不在铭牌可能的范围内"},
                                                           {"short.KLN", "太短"},
                                                           {"missing.KLN", "无法打开"}};
    for (const auto& [name, says] : refused) {
        error.clear();
        EXPECT_FALSE(readRecordingForOpen(dir / name, error)) << name;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}


// What a header must hold to be taken as a recording's: the ranges are wide enough for
// every run the instrument's programs write (values typed by hand, runs across midnight,
// a motor never given), and still refuse another file's bytes.
TEST(OpenedRecording, HeadersNoRunWritesAreRefused) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(RecordingHeader&)> change;
        std::uint64_t samples = 3;
        const char* refusal = nullptr; // accepted when none
    };
    const Case cases[] = {
        {"the example", [](RecordingHeader&) {}},
        {"no motor given", [](RecordingHeader& h) { h.motor = {}; }},
        {"values typed with a slip", [](RecordingHeader& h) { h.motor = {40, 7500, 15400, 870, 62, 450, 38000}; }},
        {"start at midnight", [](RecordingHeader& h) { h.startTime = 0; }},
        {"start at the day's end", [](RecordingHeader& h) { h.startTime = 86400; }},
        {"manual run of the original across midnight", [](RecordingHeader& h) { h.duration = -86000; }},
        {"run stopped before its first frame", [](RecordingHeader& h) { h.duration = 0; }, 0},
        {"29 frames a second", [](RecordingHeader& h) { h.duration = 60; }, 29 * 60},
        {"flag of 0.5", [](RecordingHeader& h) { h.ctBlue = 0.5f; }, 3, "互感器使用状态"},
        {"start time negative", [](RecordingHeader& h) { h.startTime = -1; }, 3, "开始时间"},
        {"start time beyond a day", [](RecordingHeader& h) { h.startTime = 86401; }, 3, "开始时间"},
        {"start time NaN", [](RecordingHeader& h) { h.startTime = std::nanf(""); }, 3, "开始时间"},
        {"duration NaN", [](RecordingHeader& h) { h.duration = std::nanf(""); }, 3, "记录时长"},
        {"duration infinite", [](RecordingHeader& h) { h.duration = kInf; }, 3, "记录时长"},
        {"duration beyond a day negative", [](RecordingHeader& h) { h.duration = -90000; }, 3, "记录时长"},
        {"poles not whole", [](RecordingHeader& h) { h.motor.poles = 4.5f; }, 3, "极数不是整数"},
        {"poles negative", [](RecordingHeader& h) { h.motor.poles = -4; }, 3, "极数"},
        {"no-load current of 2.6e20", [](RecordingHeader& h) { h.motor.noLoadCurrent = 2.6e20f; }, 3, "空载电流"},
        {"power negative", [](RecordingHeader& h) { h.motor.ratedPower = -7.5f; }, 3, "额定功率"},
        {"current of a small integer's bytes", [](RecordingHeader& h) { h.motor.ratedCurrent = 5.7e-39f; }, 3, "额定电流"},
        {"the smallest typed value", [](RecordingHeader& h) { h.motor.noLoadPower = 0.001f; }},
        {"voltage NaN", [](RecordingHeader& h) { h.motor.ratedVoltage = std::nanf(""); }, 3, "额定电压"},
        {"six million samples in 300 s", [](RecordingHeader& h) { h.duration = 300; }, 6'000'000, "数据个数"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHeader h = test::exampleHeader(120, 37380);
        c.change(h);
        const auto path = dir / "R.KLN";
        ASSERT_TRUE(test::writeRecordingFile(path, h, 0, {}, RecordingTrailer{}));
        // The samples as a sparse stretch: only the length counts here.
        ASSERT_TRUE(test::extendSparse(path, 144 + 36 * c.samples));
        RecordingReader reader;
        const bool opened = reader.open(path);
        std::string error;
        const auto forOpen = readRecordingForOpen(path, error);
        if (!c.refusal) {
            EXPECT_TRUE(opened) << reader.error();
            ASSERT_TRUE(forOpen) << error;
            EXPECT_EQ(reader.sampleCount(), c.samples);
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_FALSE(forOpen);
        for (const std::string& message : {reader.error(), error}) {
            EXPECT_NE(message.find("“" + pathToUtf8(path) + "”不是本程序的记录文件"), std::string::npos) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

// Files of other kinds, as users pick them by mistake, are refused; every recording the
// project ships (the example, the fuzz seeds) still opens.
TEST(OpenedRecording, FilesOfOtherKindsAreRefusedAndShippedRecordingsOpen) {
    test::TempDir dir;
    // A note whose bytes 36 to 47, where the flags are, happen to be digits.
    std::ofstream(dir / "note.KLN", std::ios::binary)
        << "Motor 3, pump house, checked on the 14th: 100011110000 readings kept\n";
    std::vector<std::filesystem::path> others = {dir / "note.KLN"};
#ifdef __linux__
    // A program: the one running this test.
    std::filesystem::copy_file("/proc/self/exe", dir / "program.KLN");
    others.push_back(dir / "program.KLN");
#endif

    const std::filesystem::path source = KELN_SOURCE_DIR;
    std::vector<std::filesystem::path> shipped = {source / "data" / "example" / "example.KLN"};
    for (const char* corpus : {"RecordingReader", "RecordingExport"})
        for (const auto& entry : std::filesystem::directory_iterator(source / "fuzz" / "corpus" / corpus)) {
            if (pathToUtf8(entry.path().filename()).starts_with("not-a-recording"))
                others.push_back(entry.path());
            else if (std::filesystem::file_size(entry.path()) >= 48)
                shipped.push_back(entry.path());
        }
    for (const auto& path : others) {
        std::string error;
        EXPECT_FALSE(readRecordingForOpen(path, error)) << path;
        EXPECT_NE(error.find("不是本程序的记录文件"), std::string::npos) << error;
    }
    for (const auto& path : shipped) {
        std::string error;
        EXPECT_TRUE(readRecordingForOpen(path, error)) << error;
    }
}

} // namespace
} // namespace keln

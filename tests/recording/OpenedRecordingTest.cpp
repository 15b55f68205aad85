#include "recording/OpenedRecording.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace keln {
namespace {

TEST(OpenedRecording, TransformerFlagsMustRoundToZeroOrOne) {
    struct Case {
        float red, blue, yellow;
        std::optional<TransformerFlags> flags;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {1, 0, 1, TransformerFlags{1, 0, 1}},
        {0, 1, 1, TransformerFlags{0, 1, 1}},
        {0.6f, 0.4f, 1.4f, TransformerFlags{1, 0, 1}},
        {0.5f, -0.4f, 1, TransformerFlags{0, 0, 1}}, // a half rounds to the even 0
        {1.5f, 0, 0, std::nullopt},                  // ... and to the even 2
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

    // A corrupt header's values beyond arithmetic are missing data, not numbers to pass on.
    MotorParameters corrupt = motor;
    corrupt.ratedPower = std::nanf("");
    corrupt.ratedVoltage = -std::numeric_limits<float>::infinity();
    write("corrupt.KLN", 1, corrupt);
    const auto fromCorrupt = readRecordingForOpen(dir / "corrupt.KLN", error);
    ASSERT_TRUE(fromCorrupt) << error;
    MotorParameters expected = motor;
    expected.ratedPower = 0;
    expected.ratedVoltage = 0;
    EXPECT_EQ(fromCorrupt->motor, expected);

    const std::pair<const char*, const char*> refused[] = {
        {"alien.KLN", "不是本程序的记录文件"}, {"short.KLN", "太短"}, {"missing.KLN", "无法打开"}};
    for (const auto& [name, says] : refused) {
        error.clear();
        EXPECT_FALSE(readRecordingForOpen(dir / name, error)) << name;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

} // namespace
} // namespace keln

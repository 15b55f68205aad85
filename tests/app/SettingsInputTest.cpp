#include "app/SettingsInput.h"

#include <gtest/gtest.h>

#include <array>

namespace keln {
namespace {

TEST(SettingsInput, SplitsTheDurationWithItsRoundingCarry) {
    const std::pair<float, DurationSplit> cases[] = {
        {3725, {1, 2, 5}},    {10, {0, 0, 10}},  {59.99f, {0, 1, 0}}, // seconds carry into minutes
        {3599.9f, {1, 0, 0}},                                         // ... and on into hours
        {0, {0, 0, 0}},       {3600, {1, 0, 0}}, {90061, {25, 1, 1}}, {5400, {1, 30, 0}},
    };
    for (const auto& [seconds, split] : cases)
        EXPECT_EQ(splitRunDuration(seconds), split) << seconds;
}

TEST(SettingsInput, ReadsTheBoxesAsOkDoes) {
    struct Case {
        SettingsInput in;
        const char* badBox; // "" when accepted
        float runDuration;
        float ctRatio, ptRatio;
        const char* says;                     // part of the message when refused
        std::array<const char*, 3> afterward; // the time boxes after the check
    };
    const Case cases[] = {
        {{"1", "", "5", "1", "1"}, "", 3605, 1, 1, "", {"1", "0", "5"}},
        {{"1.5", "0", "0", "2.5", "0.5"}, "", 5400, 2.5f, 0.5f, "", {"1.5", "0", "0"}},
        {{"", "90", " ", " 20 ", "100"}, "", 5400, 20, 100, "", {"0", "90", "0"}},
        {{"0", "0", "59.99", "1", "1"}, "", 59.99f, 1, 1, "", {"0", "0", "59.99"}},
        {{"0", "0", "10", "abc", "1"}, "Text4", 0, 0, 0, "CT倍率“abc”不是有效的数字", {"0", "0", "10"}},
        {{"0", "0", "10", "0", "1"}, "Text4", 0, 0, 0, "CT倍率必须大于 0", {"0", "0", "10"}},
        {{"0", "0", "10", "1", "-2"}, "Text5", 0, 0, 0, "PT倍率必须大于 0", {"0", "0", "10"}},
        {{"0", "0", "10", "1", "1e39"}, "Text5", 0, 0, 0, "PT倍率", {"0", "0", "10"}}, // beyond a 32-bit real
        {{"0", "0", "10", "1", ""}, "Text5", 0, 0, 0, "PT倍率", {"0", "0", "10"}},
        {{"1x", "0", "10", "1", "1"}, "Text1", 0, 0, 0, "“时”“1x”", {"1x", "0", "10"}},
        {{"0", "", "1O", "1", "1"}, "Text3", 0, 0, 0, "“秒”", {"0", "0", "1O"}},
        {{"0", "0", "-5", "1", "1"}, "Text1", 0, 0, 0, "累计时间不能为负数", {"0", "0", "-5"}},
        {{"9999", "0", "0", "1", "1"}, "", 35996400, 1, 1, "", {"9999", "0", "0"}},
        {{"9999", "0", "1", "1", "1"}, "Text1", 0, 0, 0, "累计时间太长", {"9999", "0", "1"}},
        {{"1e30", "0", "0", "1", "1"}, "Text1", 0, 0, 0, "最长 9999 小时", {"1e30", "0", "0"}},
    };
    for (const Case& c : cases) {
        SettingsInput in = c.in;
        const SettingsInputCheck check = checkSettingsInput(in);
        SCOPED_TRACE(c.in.hours + "|" + c.in.minutes + "|" + c.in.seconds + "|" + c.in.ctRatio + "|" +
                     c.in.ptRatio);
        EXPECT_EQ(check.badBox, c.badBox);
        EXPECT_EQ(in.hours, c.afterward[0]);
        EXPECT_EQ(in.minutes, c.afterward[1]);
        EXPECT_EQ(in.seconds, c.afterward[2]);
        if (*c.badBox) {
            EXPECT_FALSE(check.ok);
            EXPECT_NE(check.message.find(c.says), std::string::npos) << check.message;
            EXPECT_NE(check.message.find("请重新输入"), std::string::npos);
        } else {
            EXPECT_TRUE(check.ok);
            EXPECT_EQ(check.runDuration, c.runDuration);
            EXPECT_EQ(check.ctRatio, c.ctRatio);
            EXPECT_EQ(check.ptRatio, c.ptRatio);
        }
    }
}

} // namespace
} // namespace keln

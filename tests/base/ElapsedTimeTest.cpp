#include "base/ElapsedTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keln {
namespace {

TEST(ElapsedTime, SplitsWithCarries) {
    struct Case {
        float seconds;
        ElapsedSplit expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},         {61, {0, 1, 1, 0}},           {12.34f, {0, 0, 12, 34}},
        {3725.5f, {1, 2, 5, 50}},  {4000, {1, 6, 40, 0}},        {59.999f, {0, 1, 0, 0}},
        {7200, {2, 0, 0, 0}},      {3599.999f, {1, 0, 0, 0}},    {36000, {10, 0, 0, 0}},
        {100000, {27, 46, 40, 0}}, {86399.5f, {23, 59, 59, 50}}, {360000.25f, {100, 0, 0, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(splitElapsed(c.seconds), c.expected);
    }
}

TEST(ElapsedTime, TimesNoClockGivesSplitIntoZeros) {
    // Only a corrupt recording holds these; none may reach a conversion to an integer.
    const float inf = std::numeric_limits<float>::infinity();
    for (const float t :
         {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f, kLongestSplitSeconds}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(splitElapsed(t), ElapsedSplit{});
    }
    // The longest time that still splits: its hours fill their field.
    const ElapsedSplit longest = splitElapsed(std::nextafter(kLongestSplitSeconds, 0.0f));
    EXPECT_GT(longest.hours, 2147480000);
    EXPECT_EQ(splitElapsed(-3725.5f).hours, -2); // a negative duration from a corrupt file: defined
}

TEST(ElapsedTime, SplitsIntoHoursMinutesSecondsAndHundredths) {
    const ElapsedSplit s = splitElapsed(3725.5f);
    EXPECT_EQ(s.hours, 1);
    EXPECT_EQ(s.minutes, 2);
    EXPECT_EQ(s.seconds, 5);
    EXPECT_EQ(s.hundredths, 50);
}

} // namespace
} // namespace keln

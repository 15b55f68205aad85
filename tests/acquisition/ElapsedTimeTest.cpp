/*
 * Checks that seconds split into hours, minutes, seconds and hundredths, both as a returned value
 * and as the four fields a call leaves in the application state.
 */
#include "acquisition/ElapsedTime.h"
#include "app/AppState.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

TEST(ElapsedTime, SplitsWithCarries) {
    struct Case {
        float seconds;
        ElapsedSplit expected;
    };
    // 3725.5 s is 3600 s for 1 h, 125 s for 2 min 5 s and 0.5 s for 50 hundredths; 59.999 s comes
    // out as 1 min because the hundredths round up and carry; hours run on past 24.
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

TEST(ElapsedTime, LeavesTheSplitInTheState) {
    AppState state;
    SplitElapsedSeconds(state, 3725.5f);
    EXPECT_EQ(state.splitHours, 1);
    EXPECT_EQ(state.splitMinutes, 2);
    EXPECT_EQ(state.splitSeconds, 5);
    EXPECT_EQ(state.splitHundredths, 50);
}

} // namespace
} // namespace keln

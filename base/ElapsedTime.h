#pragma once

#include <cstdint>

namespace keln {

struct ElapsedSplit {
    std::int32_t hours = 0;
    std::int16_t minutes = 0;
    std::int16_t seconds = 0;
    float hundredths = 0; // a whole number 0..99
    bool operator==(const ElapsedSplit&) const = default;
};

// Beyond this many seconds (about 245 000 years) the hours would not fit their field.
inline constexpr float kLongestSplitSeconds = 2147483520.0f * 3600.0f;

// Splits elapsed seconds into hours, minutes, seconds and hundredths in 32-bit real
// arithmetic, absorbing the rounding at each carry. Hours keep counting past 9:59:59
// (a motor test can run for days). A time that is not a number, or whose magnitude
// reaches kLongestSplitSeconds, splits into zeros.
ElapsedSplit splitElapsed(float seconds);

// A start time a clock gives: seconds since midnight, 0 up to a day. Any other value
// (only a corrupted header holds one) names no clock time, and times are then measured
// from the start of the run alone.
bool isClockTime(float secondsSinceMidnight);

} // namespace keln

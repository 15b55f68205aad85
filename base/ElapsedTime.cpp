#include "base/ElapsedTime.h"


#include <cmath>

namespace keln {

bool isClockTime(float secondsSinceMidnight) {
    return secondsSinceMidnight >= 0 && secondsSinceMidnight < 86400;
}

ElapsedSplit splitElapsed(float t) {
    ElapsedSplit s;
    // Only a corrupt recording gives a time that is no number or too long for the hours
    // to count: such a time shows as 0, never converted (that would be undefined).
    if (!(std::fabs(t) < kLongestSplitSeconds))
        return s;
    const float x = t / 3600.0f;
    const float hours = std::floor(x);
    const float m = 60.0f * (x - hours);
    const float minutes = std::floor(m);
    const float seconds = std::floor(60.0f * (m - minutes));
    // Each product and difference is a 32-bit real, as in the rest of the split; the
    // hours product is never narrowed to 16 bits, so long runs do not overflow.
    const float f = ((t - hours * 3600.0f) - minutes * 60.0f) - seconds;
    s.hours = static_cast<std::int32_t>(hours);
    s.minutes = static_cast<std::int16_t>(minutes);
    s.seconds = static_cast<std::int16_t>(seconds);
    s.hundredths = std::floor(f * 100.0f + 0.5f);
    if (s.hundredths == 100) {
        s.hundredths = 0;
        ++s.seconds;
    }
    if (s.seconds > 59) {
        s.seconds = 0;
        ++s.minutes;
    }
    if (s.minutes > 59) {
        s.minutes = 0;
        ++s.hours;
    }
    return s;
}

} // namespace keln

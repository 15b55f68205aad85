#pragma once

#include <cstdint>

namespace keln {

struct AppState;

struct ElapsedSplit {
    std::int32_t hours = 0;
    std::int16_t minutes = 0;
    std::int16_t seconds = 0;
    float hundredths = 0; // a whole number 0..99
    bool operator==(const ElapsedSplit&) const = default;
};

// Splits elapsed seconds into hours, minutes, seconds and hundredths in 32-bit real
// arithmetic, absorbing the rounding at each carry. Hours keep counting past 9:59:59
// (a motor test can run for days).
ElapsedSplit splitElapsed(float seconds);

// The same, left in the state's split fields for the caller to read.
void SplitElapsedSeconds(AppState& state, float seconds);

} // namespace keln

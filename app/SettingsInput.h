#pragma once

#include <optional>
#include <string>

namespace keln {

// A timed-run duration as the settings dialog's hours, minutes and seconds boxes show it.
struct DurationSplit {
    double hours = 0; // a whole number; wide, since the settings file may hold any real
    int minutes = 0;
    int seconds = 0;
    bool operator==(const DurationSplit&) const = default;
};

// Splits seconds in 32-bit real arithmetic: seconds are rounded, halves to even, and a
// rounding up to 60 carries into the minutes and on into the hours (59.99 s -> 0, 1, 0).
DurationSplit splitRunDuration(float seconds);

// The longest timed run the dialog takes, in seconds: 9999 hours, over a year. Its
// hours still fit the dialog's hours box and the main window's hours box legibly.
inline constexpr float kLongestRunDuration = 9999 * 3600.0f;

// What the settings dialog lets a user set; the settings file is held to the same ranges,
// so a hand-edited or damaged file cannot bring in what the dialog refuses.
bool ratioInRange(double ratio);         // CT and PT ratios: greater than 0
bool runDurationInRange(double seconds); // 0 up to kLongestRunDuration
bool transformerFlagInRange(int flag);   // a check box: 1 ticked, 0 not

// The typed-in boxes of the settings dialog that OK takes.
struct SettingsInput {
    std::string hours, minutes, seconds; // Text1, Text2, Text3
    std::string ctRatio, ptRatio;        // Text4, Text5
};

struct SettingsInputCheck {
    bool ok = false;
    std::string badBox;  // object name of the box to correct ("Text4"); empty when ok
    std::string message; // Chinese, naming the box; empty when ok
    float ctRatio = 0;
    float ptRatio = 0;
    float runDuration = 0;
};

// Takes the boxes as OK does. Empty time boxes are set to "0" first. Every box must hold
// a decimal number, both ratios must be greater than 0 and the duration must lie
// between 0 and kLongestRunDuration; the first box that fails is named. The duration is 3600 x hours + 60 x
// minutes + seconds as a 32-bit real; fractions and values above 59 are allowed (1.5
// hours and 90 minutes both mean 5400 seconds).
SettingsInputCheck checkSettingsInput(SettingsInput& input);

} // namespace keln

#pragma once

#include "base/MotorParameters.h"
#include "motor/MotorModel.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keln {

// What the library window does with the code box and the seven value boxes when the
// user takes data. The window shows the outcome; the motor under test changes here.
struct MotorDataTaken {
    enum class Outcome {
        CodeError,  // not a code of 0..6935 or no record for it: the window says so and starts over
        Unreadable, // the data file cannot be read: `problem` names it, the data are invalid
        Incomplete, // a value is 0: the data are invalid, the motor keeps its earlier values
        Accepted,
    };
    Outcome outcome = Outcome::CodeError;
    bool fromLibrary = false;
    MotorParameters values; // the library record's values (shown in the boxes), or the typed ones
    std::string problem;
};

// The code box's number rounded to the nearest whole number, halves to even; nothing
// when the box is empty or not a number.
std::optional<long long> motorCodeOf(std::string_view text);

// A typed value as a 32-bit real; empty, not a number or beyond a 32-bit real count as 0.
float typedMotorValue(std::string_view text);

// Code 1..6935 takes the record from the library's data file, code 0 the typed values.
// Data are accepted only when none of the seven values is 0.
MotorDataTaken takeMotorData(MotorUnderTest& motor, const std::filesystem::path& dataFile,
                             std::string_view codeText, const std::array<std::string, 7>& typed);

// Accepts the seven values when none is 0: the parameters, valid, the rated loss.
// Otherwise only the flag is cleared; every parameter keeps its earlier value.
bool acceptMotorData(MotorUnderTest& motor, const MotorParameters& values);

// Cancel and a bad code: no motor data at all.
void clearMotorData(MotorUnderTest& motor);

} // namespace keln

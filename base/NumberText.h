#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keln {

// The three text forms of numbers used throughout the program. A value beyond
// arithmetic (infinite or not a number) has no text in any of them: they give "".

// Measured values, pattern " ####0.000": "-"/" " sign place, then the value rounded
// to three decimals (12.5 -> " 12.500", -1.8 -> "- 1.800").
std::string formatMeasured(float value);

// A number printed on a drawing surface: sign place, shortest form of at most seven
// significant digits without a 0 before the point, one trailing blank
// (5 -> " 5 ", 0.2 -> " .2 ", -3 -> "-3 ", 1E+07 -> " 1E+07 ").
std::string formatPrinted(float value);

// Captions, labels and text boxes: no blanks, a 0 before the point (0, 0.2, 7.5, -4).
std::string formatShortest(float value);

// Figures of our own (the economic evaluation): rounded to a number of decimals, with a
// point, no blanks, and no "-0.00" for a value that rounds to zero (2 -> "12.35").
std::string formatFixed(double value, int decimals);

// The shortest text that reads back as the same double, with a point ("0.05", "8000");
// whole numbers below 1e16 without an exponent ("100000"), 0 without a sign.
std::string formatExact(double value);
// The same text written at `out`, which has room for kExactTextRoom bytes; returns its
// end. Nothing is written for a value that is not finite.
inline constexpr std::size_t kExactTextRoom = 32;
char* writeExact(char* out, double value);

// The shortest text that reads back as the same 32-bit real, in plain decimals without an
// exponent: std::to_chars(out, out + kFixedRealTextRoom, value, std::chars_format::fixed)
// to the byte ("5.28", "380", "-0.26666668", "-0"), only faster for the values a recording
// holds. Returns its end; nothing is written for a value that is not finite.
inline constexpr std::size_t kFixedRealTextRoom = 48;
char* writeFixedShortest(char* out, float value);

// Parses a decimal number as a user or a text file gives it: blanks around it are
// ignored, a point is the decimal separator. Nothing when the text is not a number.
std::optional<double> parseDecimal(std::string_view text);

// The same as a 32-bit real; nothing also when the number is too large for one.
std::optional<float> parseReal(std::string_view text);

} // namespace keln

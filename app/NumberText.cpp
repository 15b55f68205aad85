#include "app/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace keln {

namespace {

// The fewest significant digits (at most seven) that give the same 32-bit real back,
// written in the general form: exponent only for very large or small magnitudes.
std::string shortestGeneral(float value) {
    char buf[32];
    double rounded = value;
    for (int digits = 1; digits <= 7; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*E", digits - 1, static_cast<double>(value));
        rounded = std::strtod(buf, nullptr);
        if (static_cast<float>(rounded) == value)
            break;
    }
    std::snprintf(buf, sizeof buf, "%.7G", rounded);
    return buf;
}

} // namespace

std::string formatMeasured(float value) {
    if (!std::isfinite(value))
        return {}; // beyond arithmetic (a failed derivation, a corrupt file): no digits to show
    // value × 1000 is exact in long double for every 32-bit real, so the rounding
    // below (halves away from zero) sees the value itself, not a decimal approximation.
    const long double scaled = std::roundl(static_cast<long double>(value) * 1000.0L);
    const bool negative = scaled < 0;
    const long double magnitude = std::fabs(scaled);
    const long double whole = std::floor(magnitude / 1000.0L);
    const long double fraction = magnitude - whole * 1000.0L;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%.0Lf.%03.0Lf", negative ? "- " : " ", whole, fraction);
    return buf;
}

std::string formatShortest(float value) {
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        return "0"; // also for -0
    return shortestGeneral(value);
}

std::string formatPrinted(float value) {
    std::string digits = formatShortest(value);
    if (digits.empty())
        return {};
    std::string sign = " ";
    if (digits.front() == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.')
        digits.erase(0, 1);
    return sign + digits + " ";
}

std::optional<double> parseDecimal(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<float> parseReal(std::string_view text) {
    const std::optional<double> value = parseDecimal(text);
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*value);
}

} // namespace keln

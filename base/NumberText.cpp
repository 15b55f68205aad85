#include "base/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace keln {

namespace {

// Numbers never follow the user's locale (a decimal comma would make files unreadable and
// boxes inconsistent), so every text here comes from std::to_chars, not printf.
std::string_view written(const char* begin, std::to_chars_result result) {
    return {begin, static_cast<std::size_t>(result.ptr - begin)};
}

// The fewest significant digits (at most seven) that give the same 32-bit real back,
// written in the general form: exponent only for very large or small magnitudes.
std::string shortestGeneral(float value) {
    char buf[64];
    double rounded = value;
    for (int digits = 1; digits <= 7; ++digits) {
        const std::string_view text =
            written(buf, std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                       std::chars_format::scientific, digits - 1));
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        if (static_cast<float>(rounded) == value)
            break;
    }
    std::string text(
        written(buf, std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::general, 7)));
    for (char& c : text) // 1E+07, as the program has always shown exponents (not toupper: locale)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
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
    const int thousandths = static_cast<int>(magnitude - whole * 1000.0L);
    char buf[64];
    std::string text = negative ? "- " : " ";
    text += written(buf, std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0));
    text += '.';
    text += static_cast<char>('0' + thousandths / 100);
    text += static_cast<char>('0' + thousandths / 10 % 10);
    text += static_cast<char>('0' + thousandths % 10);
    return text;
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

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return {};
    char buf[400]; // the widest double written with decimals
    std::string text(written(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals)));
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

char* writeExact(char* out, double value) {
    if (!std::isfinite(value)) return out;
    if (value == 0) { // also -0, which would read as a sign without a value
        *out = '0';
        return out + 1;
    }
    // A count or a whole setting reads as one (100000, not 1e+05) as long as its digits
    // are no longer than a double has; beyond that the exponent form is the shorter.
    const bool whole = std::fabs(value) < 1e16 && std::trunc(value) == value;
    char* const end = out + kExactTextRoom;
    return whole ? std::to_chars(out, end, value, std::chars_format::fixed).ptr
                 : std::to_chars(out, end, value).ptr;
}

std::string formatExact(double value) {
    char buf[kExactTextRoom];
    return std::string(buf, writeExact(buf, value));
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

#include "base/NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

#ifdef __SIZEOF_INT128__
using Wide = unsigned __int128;

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000};

// A whole number of at most ten digits, not 0, with the point before its last `decimals`
// digits (and zeros before them where it has fewer), written from its end, two digits at
// a time.
char* writeDecimals(char* out, std::uint64_t number, int decimals) {
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // Its digits: about log10 2 for each bit, one more where it reaches the next power.
    const int estimate = (std::bit_width(number) * 1233) >> 12;
    const int count = estimate + (number >= kPowersOfTen[estimate]);
    const int length = decimals == 0 ? count : (count > decimals ? count - decimals : 1) + 1 + decimals;
    char* at = out + length;
    int fraction = decimals;
    for (; fraction >= 2; fraction -= 2) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (number % 100), 2);
        number /= 100;
    }
    if (fraction == 1) {
        *--at = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    if (decimals > 0) *--at = '.';
    while (number >= 10) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (number % 100), 2);
        number /= 100;
    }
    if (at > out) *--at = static_cast<char>('0' + number);
    return out + length;
}

// The shortest decimal text of the normal real mantissa x 2^exponent (exponent -40 to 0):
// the fewest decimals that some number in its rounding interval needs, and of those the
// number nearest to the real (the even one of two as near), as std::to_chars chooses.
// Wide holds the interval scaled by 10^decimals: 64 bits from exponent -27 on (reals
// from 2^-4), 128 below.
template <typename Wide> char* writeFixedShortestNormal(char* out, std::uint32_t mantissa, int exponent) {
    // The neighbours lie 2^exponent away, the lower one half that at a power of two.
    // Every number strictly between the midpoints to them reads back as the real, and on
    // them too where its mantissa is even (a tie rounds to the even one). In units of
    // 2^(exponent - 2):
    const std::uint64_t middle = std::uint64_t{mantissa} << 2;
    const std::uint64_t high = middle + 2, low = middle - (mantissa == (1u << 23) ? 1 : 2);
    const bool inclusive = mantissa % 2 == 0;
    const int shift = 2 - exponent;
    // Some multiple of 10^-k lies inside: 10^-k < 2^(exponent - 1), the interval's least
    // width, for k > (1 - exponent) log10 2.
    int decimals = (((1 - exponent) * 78913) >> 18) + 1;
    // The numbers c with low <= c / 10^decimals <= high, from .. to.
    const std::uint64_t scale = kPowersOfTen[decimals];
    const Wide lowScaled = static_cast<Wide>(low) * scale, highScaled = static_cast<Wide>(high) * scale;
    auto from = static_cast<std::uint64_t>(lowScaled >> shift);
    auto to = static_cast<std::uint64_t>(highScaled >> shift);
    if (static_cast<Wide>(from) << shift != lowScaled || !inclusive) ++from;
    if (static_cast<Wide>(to) << shift == highScaled && !inclusive) --to;
    // With one decimal fewer, the candidates are the multiples of 10 among these; four,
    // then two, then one fewer, as long as some remain.
    while (decimals >= 4 && to / 10000 * 10000 >= from) {
        from = (from + 9999) / 10000;
        to /= 10000;
        decimals -= 4;
    }
    if (decimals >= 2 && to / 100 * 100 >= from) {
        from = (from + 99) / 100;
        to /= 100;
        decimals -= 2;
    }
    if (decimals >= 1 && to / 10 * 10 >= from) {
        from = (from + 9) / 10;
        to /= 10;
        --decimals;
    }
    // The nearest to the real: its scaled value rounded half to even, kept inside.
    const Wide scaled = static_cast<Wide>(middle) * kPowersOfTen[decimals];
    auto nearest = static_cast<std::uint64_t>(scaled >> shift);
    const Wide rest = scaled - (static_cast<Wide>(nearest) << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && nearest % 2 == 1)) ++nearest;
    return writeDecimals(out, std::clamp(nearest, from, to), decimals);
}
#endif

} // namespace

char* writeFixedShortest(char* out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int biased = static_cast<int>(bits >> 23 & 0xff);
#ifdef __SIZEOF_INT128__
    // Normal reals from 2^-17 to below 2^24: nearly every value of a recording.
    if (biased >= 127 - 17 && biased < 127 + 24) {
        if (bits >> 31) *out++ = '-';
        const std::uint32_t mantissa = (bits & 0x7fffff) | 0x800000;
        const int exponent = biased - 127 - 23;
        return exponent >= -27 ? writeFixedShortestNormal<std::uint64_t>(out, mantissa, exponent)
                               : writeFixedShortestNormal<Wide>(out, mantissa, exponent);
    }
#endif
    if ((bits & 0x7fffffff) == 0) { // 0 or -0
        if (bits >> 31) *out++ = '-';
        *out = '0';
        return out + 1;
    }
    if (biased == 0xff) return out; // not finite
    return std::to_chars(out, out + kFixedRealTextRoom, value, std::chars_format::fixed).ptr;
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

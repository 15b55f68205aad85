#include "base/NumberText.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace keln {
namespace {

struct FormCase {
    float value;
    const char* measured;
    const char* printed;
    const char* shortest;
};

const FormCase kFormCases[] = {
    {0.0f, " 0.000", " 0 ", "0"},
    {-0.0f, " 0.000", " 0 ", "0"},
    {5.0f, " 5.000", " 5 ", "5"},
    {0.2f, " 0.200", " .2 ", "0.2"},
    {-3.0f, "- 3.000", "-3 ", "-3"},
    {-0.25f, "- 0.250", "-.25 ", "-0.25"},
    {12.5f, " 12.500", " 12.5 ", "12.5"},
    {0.25f, " 0.250", " .25 ", "0.25"},
    {-1.8f, "- 1.800", "-1.8 ", "-1.8"},
    {219.6f, " 219.600", " 219.6 ", "219.6"},
    {12345.6789f, " 12345.679", " 12345.68 ", "12345.68"},
    {7.5f, " 7.500", " 7.5 ", "7.5"},
    {120.0f, " 120.000", " 120 ", "120"},
    {3600.0f, " 3600.000", " 3600 ", "3600"},
    {1e7f, " 10000000.000", " 1E+07 ", "1E+07"},
    {1234567.0f, " 1234567.000", " 1234567 ", "1234567"},
    {0.0625f, " 0.063", " .0625 ", "0.0625"}, // an exact half rounds away from zero
    {-0.0625f, "- 0.063", "-.0625 ", "-0.0625"},
    {1e-5f, " 0.000", " 1E-05 ", "1E-05"},
    {-0.0001f, " 0.000", "-.0001 ", "-0.0001"}, // no minus sign on a zero
    {3.4028235e38f, " 340282346638528859811704183484516925440.000", " 3.402823E+38 ", "3.402823E+38"},
    // Beyond arithmetic: no text at all, never "inf" or "nan".
    {std::numeric_limits<float>::infinity(), "", "", ""},
    {-std::numeric_limits<float>::infinity(), "", "", ""},
    {std::numeric_limits<float>::quiet_NaN(), "", "", ""},
};

void expectThreeForms() {
    for (const FormCase& c : kFormCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatMeasured(c.value), c.measured);
        EXPECT_EQ(formatPrinted(c.value), c.printed);
        EXPECT_EQ(formatShortest(c.value), c.shortest);
    }
}

TEST(NumberText, ThreeFormsOfOneValue) {
    expectThreeForms();
}

// A user whose desktop writes 0,5 still gets 0.5 in every box, label and file.
TEST(NumberText, FormsAndParsingIgnoreADecimalCommaLocale) {
    test::DecimalCommaLocale german;
    ASSERT_TRUE(german.active());
    expectThreeForms();
    EXPECT_EQ(parseDecimal(" 0.5 "), 0.5);
    EXPECT_FALSE(parseDecimal("0,5").has_value());
}

// Reals typed or computed with up to seven significant digits come back unchanged.
TEST(NumberText, ShortestFormReadsBackTheSameReal) {
    for (float v : {0.1f, 1.1207f, 59.99f, 3599.9f, 0.3333333f, 1677721.0f, 6.6e-6f, 123456.7f, 9.999999e-5f})
        EXPECT_EQ(std::stof(formatShortest(v)), v) << formatShortest(v);
}

// Machine-read figures: whole numbers as whole numbers, reals in the shortest form that
// reads back as the same double, no sign on zero.
TEST(NumberText, ExactFormOfDoubles) {
    const std::pair<double, const char*> cases[] = {
        {100000, "100000"},
        {-0.0, "0"},
        {0, "0"},
        {8000, "8000"},
        {0.05, "0.05"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000"},
        {1e16, "1e+16"},
        {1e305, "1e+305"},
        {1e-7, "1e-07"},
        {123456.789012345, "123456.789012345"},
        {std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatExact(value), text) << value;
        if (*text) {
            EXPECT_EQ(parseDecimal(text), value) << text;
        }
    }
}

// The plain shortest text of a 32-bit real is the standard library's, to the byte: a
// table of reals on the edges of its own work (powers of two, where the neighbour below
// lies nearer; the ends of the range it takes itself; halves between two shortest texts),
// then a sweep of every 1009th bit pattern with its sign, which covers each exponent.
TEST(NumberText, FixedShortestIsTheStandardLibrarysText) {
    auto expectStandard = [](float v) {
        char ours[kFixedRealTextRoom], standard[kFixedRealTextRoom];
        const std::string_view mine(ours, static_cast<std::size_t>(writeFixedShortest(ours, v) - ours));
        const auto result = std::to_chars(standard, standard + sizeof standard, v, std::chars_format::fixed);
        ASSERT_EQ(result.ec, std::errc()) << v;
        EXPECT_EQ(mine, std::string_view(standard, static_cast<std::size_t>(result.ptr - standard)))
            << std::hex << std::bit_cast<std::uint32_t>(v);
    };
    const float max = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    for (const float v : {0.0f, -0.0f, 5.28f, 380.0f, -0.26666668f, 0.1f, 1.0f, 0.5f, 0.25f, 8388608.0f,
                          8388607.5f, 16777215.0f, 16777216.0f, 16777218.0f, 0x1p-17f, 0x1.fffffep-18f, 0x1p-18f,
                          0x1p-14f, 1e-5f, 9.999999e-5f, 1e7f, 1234567.0f, 12345.678f, 0.0625f, 3.4028235e38f, max,
                          tiny, -tiny, std::numeric_limits<float>::min(), 2.5f, 0.15f, 1e-3f, 99999.99f}) {
        expectStandard(v);
        expectStandard(-v);
        expectStandard(std::nextafter(v, 0.0f));
        expectStandard(std::nextafter(v, max));
    }
    for (std::uint64_t bits = 0; bits < 0x7f800000u; bits += 1009) {
        expectStandard(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        expectStandard(std::bit_cast<float>(static_cast<std::uint32_t>(bits) | 0x80000000u));
    }
    char text[kFixedRealTextRoom];
    for (const float v : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(writeFixedShortest(text, v), text);
}

TEST(NumberText, ParseDecimal) {
    EXPECT_EQ(parseDecimal(" 3600"), 3600.0);
    EXPECT_EQ(parseDecimal("\t-0.5 \r"), -0.5);
    EXPECT_EQ(parseDecimal("+2"), 2.0);
    EXPECT_EQ(parseDecimal(".5"), 0.5);
    for (const char* bad : {"", "  ", "abc", "1,5", "1.5x", "nan", "inf", "1e999", "--1"})
        EXPECT_FALSE(parseDecimal(bad).has_value()) << bad;
    EXPECT_EQ(parseReal(" 0.1 "), 0.1f);
    EXPECT_EQ(parseDecimal("1e39"), 1e39);
    EXPECT_FALSE(parseReal("1e39").has_value()); // beyond a 32-bit real
    EXPECT_FALSE(parseReal("x").has_value());
}

} // namespace
} // namespace keln

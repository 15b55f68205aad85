#include "base/MeterReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keln {
namespace {

TEST(MeterReal, DecodesKnownBytes) {
    struct Case {
        MeterRealBytes bytes;
        float value;
    };
    const Case cases[] = {
        {{0x00, 0x80, 0x01}, 1.0f},
        {{0x00, 0x80, 0x81}, -1.0f},
        {{0x00, 0x80, 0x7F}, 0.25f},  // exponent -1
        {{0x00, 0x40, 0x0A}, 256.0f}, // mantissa need not be normalised
        {{0x33, 0xB3, 0x09}, 358.3984375f},
        {{0x00, 0x00, 0x00}, 0.0f},
        {{0xFF, 0xFF, 0x3F}, 65535.0f / 65536.0f * std::ldexp(1.0f, 63)}, // largest
        {{0x01, 0x00, 0x40}, std::ldexp(1.0f, -80)},                      // smallest: exponent -64
        {{0x00, 0x80, 0xC0}, -std::ldexp(1.0f, -65)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMeterReal(c.bytes), c.value)
            << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' ' << int(c.bytes[2]);
}

TEST(MeterReal, EncodesWithTheMostPrecision) {
    EXPECT_EQ(EncodeMeterReal(1.0f), (MeterRealBytes{0x00, 0x80, 0x01}));
    EXPECT_EQ(EncodeMeterReal(-1.0f), (MeterRealBytes{0x00, 0x80, 0x81}));
    EXPECT_EQ(EncodeMeterReal(256.0f), (MeterRealBytes{0x00, 0x80, 0x09})); // normalised
    EXPECT_EQ(EncodeMeterReal(358.3984375f), (MeterRealBytes{0x33, 0xB3, 0x09}));
    EXPECT_EQ(EncodeMeterReal(0.0f), (MeterRealBytes{0, 0, 0}));

    // Not representable: rounded to the nearest, within half a unit of the mantissa.
    for (float v : {0.1f, 219.6f, -3.7947f, 12345.679f, 1e-15f}) {
        const float back = DecodeMeterReal(EncodeMeterReal(v));
        EXPECT_LE(std::fabs(back - v), std::fabs(v) * std::ldexp(1.0f, -16)) << v;
    }
    // Beyond the range: the largest magnitude, never a wrapped exponent.
    EXPECT_EQ(EncodeMeterReal(1e30f), (MeterRealBytes{0xFF, 0xFF, 0x3F}));
    EXPECT_EQ(EncodeMeterReal(-1e30f), (MeterRealBytes{0xFF, 0xFF, 0xBF}));
    EXPECT_EQ(EncodeMeterReal(std::numeric_limits<float>::infinity()), (MeterRealBytes{0, 0, 0}));
    EXPECT_EQ(EncodeMeterReal(std::numeric_limits<float>::quiet_NaN()), (MeterRealBytes{0, 0, 0}));
}

TEST(MeterReal, EveryValueTheFormatHoldsComesBackExactly) {
    // Every exponent and sign, a spread of byte patterns (normalised or not): the value
    // decoded is encoded to bytes that decode to the very same value.
    for (int b2 = 0; b2 < 256; ++b2)
        for (int mantissa = 1; mantissa < 65536; mantissa += 97) {
            const auto b0 = static_cast<std::uint8_t>(mantissa & 0xFF);
            const auto b1 = static_cast<std::uint8_t>(mantissa >> 8);
            const float value = DecodeMeterReal(b0, b1, static_cast<std::uint8_t>(b2));
            const MeterRealBytes encoded = EncodeMeterReal(value);
            ASSERT_EQ(DecodeMeterReal(encoded), value) << b2 << ' ' << mantissa;
            if (mantissa >= 0x8000) { // already normalised: the very same bytes
                ASSERT_EQ(encoded, (MeterRealBytes{b0, b1, static_cast<std::uint8_t>(b2)}));
            }
        }
}

} // namespace
} // namespace keln

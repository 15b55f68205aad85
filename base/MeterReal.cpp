#include "base/MeterReal.h"

#include <cmath>

namespace keln {

namespace {
constexpr int kMinExponent = -64;
constexpr int kMaxExponent = 63;
} // namespace

float DecodeMeterReal(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    float m = static_cast<float>(256 * b1 + b0) / 65536.0f;
    int e = b2;
    if (b2 > 127) {
        m = -m;
        e = b2 - 128;
    }
    // Bits 0..6 are a 7-bit two's-complement exponent. Scaling by a power of two is
    // exact here: a 16-bit mantissa and exponents -64..63 lie well inside a float.
    return e < 64 ? std::ldexp(m, e) : std::ldexp(m, -(128 - e));
}

MeterRealBytes EncodeMeterReal(float value) {
    if (!std::isfinite(value) || value == 0.0f) return {0, 0, 0};
    const bool negative = value < 0;
    const double magnitude = std::fabs(static_cast<double>(value));

    int e = 0;
    std::frexp(magnitude, &e); // magnitude = f * 2^e with f in [0.5, 1)
    std::uint32_t mantissa = 0;
    if (e > kMaxExponent) {
        e = kMaxExponent;
        mantissa = 0xFFFF;
    } else {
        if (e < kMinExponent) e = kMinExponent; // below the smallest normalised value: keep what 16 bits can
        mantissa = static_cast<std::uint32_t>(std::nearbyint(std::ldexp(magnitude, 16 - e)));
        if (mantissa > 0xFFFF) { // rounded up to 1.0
            if (e == kMaxExponent) {
                mantissa = 0xFFFF;
            } else {
                mantissa = 0x8000;
                ++e;
            }
        }
        if (mantissa == 0) return {0, 0, 0};
    }
    const auto exponentBits = static_cast<std::uint8_t>(e & 0x7F);
    return {static_cast<std::uint8_t>(mantissa & 0xFF), static_cast<std::uint8_t>(mantissa >> 8),
            static_cast<std::uint8_t>(exponentBits | (negative ? 0x80 : 0))};
}

} // namespace keln

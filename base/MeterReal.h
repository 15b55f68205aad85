#pragma once

#include <array>
#include <cstdint>

namespace keln {

// The instrument's 3-byte real: b0, b1 the 16-bit mantissa (low byte first) as a
// fraction of 65536; b2 bit 7 the sign and bits 0..6 a two's-complement exponent.
using MeterRealBytes = std::array<std::uint8_t, 3>;

float DecodeMeterReal(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
inline float DecodeMeterReal(const MeterRealBytes& b) {
    return DecodeMeterReal(b[0], b[1], b[2]);
}

// The inverse: picks the exponent that leaves the mantissa its top bit set, so the
// 16 bits keep the most precision. Values the format holds come back exactly; others
// are rounded to the nearest one; magnitudes beyond the largest become the largest,
// non-finite values become zero (an instrument cannot send them).
MeterRealBytes EncodeMeterReal(float value);

} // namespace keln

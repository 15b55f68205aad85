#pragma once

#include <cstdint>

namespace keln {

// Codes of the connected current transformers: 4 x red + 2 x blue + yellow.
inline std::int16_t measurementMethodOf(int ctRed, int ctBlue, int ctYellow) {
    return static_cast<std::int16_t>(4 * ctRed + 2 * ctBlue + ctYellow);
}

// The nine settings of the settings file, in line order: the serial port, the curve the
// analysis opens on, a run's duration, the transformer ratios, the segment's half-width
// and which current clamps are connected.
struct Settings {
    std::int16_t commPort = 1;
    std::int16_t selectedCurve = 0;
    float runDuration = 10; // s
    float ctRatio = 1;
    float ptRatio = 1;
    float segmentHalfWidth = 5;
    std::int16_t ctRed = 1;
    std::int16_t ctBlue = 1;
    std::int16_t ctYellow = 1;

    std::int16_t measurementMethod() const { return measurementMethodOf(ctRed, ctBlue, ctYellow); }
    bool operator==(const Settings&) const = default;
};

} // namespace keln

#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace keln {

// Nameplate and test data of the motor under test, in the order of the library
// window's value boxes and of recording header records 3 to 9.
struct MotorParameters {
    float poles = 0;
    float ratedPower = 0;      // kW
    float ratedCurrent = 0;    // A
    float ratedEfficiency = 0; // %
    float noLoadCurrent = 0;   // A
    float noLoadPower = 0;     // kW
    float ratedVoltage = 0;    // V

    std::array<float, 7> values() const {
        return {poles, ratedPower, ratedCurrent, ratedEfficiency, noLoadCurrent, noLoadPower, ratedVoltage};
    }
    static MotorParameters fromValues(const std::array<float, 7>& v) {
        return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    }
    // Every value given: none is 0, and none is beyond arithmetic (as only a corrupt
    // recording's header holds).
    bool complete() const {
        const auto v = values();
        return std::all_of(v.begin(), v.end(), [](float x) { return x != 0 && std::isfinite(x); });
    }
    bool operator==(const MotorParameters&) const = default;
};

struct MotorOperatingPoint {
    float loadRate = 0;    // %
    float efficiency = 0;  // %
    float outputPower = 0; // kW
    bool operator==(const MotorOperatingPoint&) const = default;
};

} // namespace keln

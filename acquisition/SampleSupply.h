#pragma once

#include "base/Samples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace keln {

// unbalancePercent (below) of three magnitudes whose mean, (a + b + c) / 3, is known.
inline std::optional<double> unbalanceOfMagnitudes(double a, double b, double c, double mean) {
    if (!std::isfinite(mean) || !(mean > 0)) return std::nullopt;
    const double deviation = std::max({std::fabs(a - mean), std::fabs(b - mean), std::fabs(c - mean)});
    const double percent = deviation / mean * 100;
    if (!std::isfinite(percent)) return std::nullopt;
    return percent;
}

// The largest deviation of the three magnitudes from their mean, in % of the mean (the
// definition of NEMA MG 1 and IEC 60034-26, which work on magnitudes). Nothing when
// the mean is 0 or a value is beyond arithmetic.
inline std::optional<double> unbalancePercent(double a, double b, double c) {
    a = std::fabs(a);
    b = std::fabs(b);
    c = std::fabs(c);
    return unbalanceOfMagnitudes(a, b, c, (a + b + c) / 3);
}

// One sample's figures. The values are a recorded sample's (currents at places 0, 3,
// 6, voltages at 1, 4, 7); the unbalances need all three channels connected.
struct SampleSupply {
    std::optional<double> voltageUnbalance; // %
    std::optional<double> currentUnbalance; // %
    std::optional<double> meanVoltage;      // V, of the connected channels
};
namespace detail {

template <class Values>
[[gnu::always_inline]] inline SampleSupply supplyOf(const Values& v, const std::array<bool, 3>& connected) {
    SampleSupply s;
    if (connected[0] && connected[1] && connected[2]) {
        s.currentUnbalance = unbalancePercent(v[0], v[3], v[6]);
        // The mean voltage is the one the unbalance is taken against.
        const double a = std::fabs(static_cast<double>(v[1])), b = std::fabs(static_cast<double>(v[4])),
                     c = std::fabs(static_cast<double>(v[7]));
        const double mean = (a + b + c) / 3;
        s.voltageUnbalance = unbalanceOfMagnitudes(a, b, c, mean);
        if (std::isfinite(mean)) s.meanVoltage = mean;
        return s;
    }
    double sum = 0;
    int n = 0;
    for (int c = 0; c < 3; ++c)
        if (connected[c]) {
            sum += std::fabs(static_cast<double>(v[3 * c + 1]));
            ++n;
        }
    if (n > 0 && std::isfinite(sum)) s.meanVoltage = sum / n;
    return s;
}

} // namespace detail

inline SampleSupply sampleSupplyOf(const DerivedSample& values, const std::array<bool, 3>& connected) {
    return detail::supplyOf(values, connected);
}

inline SampleSupply sampleSupplyOf(const RawFrame& values, const std::array<bool, 3>& connected) {
    return detail::supplyOf(values, connected);
}


// The two unbalances as their curves show them, voltage then current (%): 0 where the
// sample gives none.
inline std::array<float, 2> curveUnbalances(const SampleSupply& s) {
    return {static_cast<float>(s.voltageUnbalance.value_or(0)), static_cast<float>(s.currentUnbalance.value_or(0))};
}
inline std::array<float, 2> curveUnbalances(const DerivedSample& sample, const std::array<bool, 3>& channels) {
    return curveUnbalances(sampleSupplyOf(sample, channels));
}

} // namespace keln

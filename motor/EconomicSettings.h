#pragma once

#include "motor/SupplyQuality.h"

#include <optional>
#include <string>

namespace keln {

// The user's choices for the economic-operation evaluation. Plain values: the window
// keeps them in the data folder's INI file, keln-cli takes them from its options.
struct EconomicSettings {
    // K_Q: kW of grid loss caused per kvar the motor draws. 0.1 for a plant without
    // compensation; 0.05 or 0.01 where the plant's power factor is compensated.
    double reactiveEquivalent = 0.1;
    double hoursPerYear = 8000;
    double pricePerKwh = 0.8; // 元/kWh
    // Efficiency tolerance as a fraction of (1 - rated efficiency); nothing takes the
    // usual one for the motor's rated power (see defaultEfficiencyTolerance).
    std::optional<double> efficiencyTolerance;
    // The price of a new motor (元), for the replacement advice's payback; nothing: none given.
    std::optional<double> motorPriceYuan;
    // The supply's limits (keln.ini group "supply"; keln-cli takes the defaults).
    SupplyLimits supply;

    bool operator==(const EconomicSettings&) const = default;
};

// 0.15 up to 150 kW, 0.10 above: the efficiency tolerance motors are sold with.
double defaultEfficiencyTolerance(double ratedPowerKw);

inline constexpr double kMaxReactiveEquivalent = 1; // kW/kvar
inline constexpr double kMaxPricePerKwh = 1e6;      // 元/kWh
inline constexpr double kMaxMotorPriceYuan = 1e9;   // 元

// Empty when every setting is a usable number; otherwise a Chinese sentence naming the
// first one that is not (K_Q from 0 to kMaxReactiveEquivalent, hours from 0 to a year's,
// price from 0 to kMaxPricePerKwh, tolerance from 0 to below 1), then the supply's limits
// (supplyLimitsError).
std::string economicSettingsError(const EconomicSettings& settings);

} // namespace keln

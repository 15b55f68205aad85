#pragma once

#include "base/MotorParameters.h"
#include "motor/EconomicSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace keln {

// Load-rate zones of economic operation, from low to high load.
enum class LoadZone { NonEconomic, General, Economic, Overload };
inline constexpr int kLoadZoneCount = 4;

const char* loadZoneName(LoadZone zone); // "经济运行区", ...
const char* loadZoneKey(LoadZone zone);  // "economic", ... for machine-read output

// The economic figures of a motor from its nameplate data, in double precision: the
// operating point's loss model (input = P0 + beta·Pn + a·beta², a = rated loss - P0)
// widened by the grid loss of the reactive power the motor draws (K_Q per kvar).
// Load rates are fractions (1 = rated load), efficiencies fractions of 1.
struct MotorEconomics {
    double ratedPowerKw = 0;      // Pn
    double ratedEfficiency = 0;   // eta_n
    double noLoadPowerKw = 0;     // P0
    double ratedLossKw = 0;       // (1 / eta_n - 1) x Pn
    double loadLossKw = 0;        // a = rated loss - P0: the load-dependent loss at rated load
    double ratedInputKw = 0;      // Pn / eta_n
    double ratedReactiveKvar = 0; // Qn from Sn = sqrt(3)·Un·In and the rated input
    double noLoadReactiveKvar = 0;
    double reactiveEquivalent = 0; // K_Q
    double fixedLossKw = 0;        // A = P0 + K_Q·Q0
    double variableLossKw = 0;     // B = a + K_Q·(Qn - Q0): comprehensive loss at rated load less A
    double efficiencyTolerance = 0;

    double activeEconomicLoadRate = 0;        // beta_P: where the efficiency is highest
    double efficiencyAtActiveEconomic = 0;    // that efficiency
    double comprehensiveEconomicLoadRate = 0; // beta_JJ: where the comprehensive efficiency is highest
    double ratedComprehensiveEfficiency = 0;  // eta_c(1)
    // Zone edges: the economic zone is economicLowerLoadRate..1 (beta_JJ², the load rate below
    // rated where eta_c comes back to eta_c(1)); the general zone reaches down to
    // generalLowerLoadRate, where eta_c is eta_c(1) less the tolerance x (1 - eta_n).
    double economicLowerLoadRate = 0;
    double generalLowerLoadRate = 0;

    double efficiencyAt(double loadRate) const;
    double comprehensiveLossKwAt(double loadRate) const; // A + B·beta²
    double comprehensiveEfficiencyAt(double loadRate) const;
    LoadZone zoneOf(double loadRate) const;
    // The load rate at which the model draws this input power; 0 at or below P0.
    double loadRateAtInput(double inputKw) const;
};

// Why a motor's economics cannot be worked out.
struct MotorEconomicsGap {
    std::vector<std::string> missingData; // Chinese names of the motor values that are missing
    std::string reason;                   // one Chinese sentence for the user
};

// The figures, or nothing with the gap filled in: a motor value that is 0 (the program's
// mark of missing data) or not a positive number, data whose model is undefined, or
// settings that economicSettingsError refuses.
std::optional<MotorEconomics> motorEconomicsOf(const MotorParameters& motor, const EconomicSettings& settings,
                                               MotorEconomicsGap& gap);

} // namespace keln

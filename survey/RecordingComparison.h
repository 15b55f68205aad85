#pragma once

#include "motor/EconomicEvaluation.h"

#include <array>
#include <optional>

namespace keln {

// The figures of one recording that a before-and-after comparison sets side by side.
// Load rate, efficiency and zone shares only where the motor's zones are known.
struct OperationFigures {
    std::optional<double> meanInputKw;             // over the derived samples; none without one
    std::optional<double> energyPerRunningHourKwh; // all energy drawn / hours running
    std::optional<double> meanLoadRate;            // at the mean running input, as the verdict's
    std::optional<double> efficiency;              // Σ output / Σ input while running
    std::optional<std::array<double, kLoadZoneCount>> zoneShares; // of the running time, by LoadZone
    std::optional<double> yearlyEnergyKwh;
    std::optional<double> yearlyEnergyCost;
};

OperationFigures operationFiguresOf(const EconomicVerdict& verdict);

struct RecordingComparison {
    OperationFigures before;
    OperationFigures after;
    // From the difference of the mean input powers at the same hours a year and price;
    // positive where the later recording draws less. Only where both could be read and
    // each has a derived sample.
    std::optional<double> yearlySavingKwh;
    std::optional<double> yearlySavingYuan;
};

// Both verdicts worked out under the same settings.
RecordingComparison compareRecordings(const EconomicVerdict& before, const EconomicVerdict& after);

} // namespace keln

#include "survey/RecordingComparison.h"

namespace keln {

OperationFigures operationFiguresOf(const EconomicVerdict& v) {
    OperationFigures f;
    if (!v.ok) return f;
    const RecordingEconomics& r = v.recording;
    // The means are over the derived samples: without one there is no mean, not a 0.
    if (r.samples > r.notDerived) {
        f.meanInputKw = r.meanInputKw;
        f.yearlyEnergyKwh = r.yearlyEnergyKwh;
        f.yearlyEnergyCost = r.yearlyEnergyCost;
    }
    const double runningHours = r.durationSeconds / 3600 * r.shareOfSamples(r.running);
    if (runningHours > 0) f.energyPerRunningHourKwh = r.activeEnergyKwh / runningHours;
    if (v.motor) {
        f.meanLoadRate = r.loadRateAtMeanInput;
        f.efficiency = r.weightedEfficiency;
        if (r.running > 0) {
            std::array<double, kLoadZoneCount> shares{};
            for (int z = 0; z < kLoadZoneCount; ++z)
                shares[static_cast<std::size_t>(z)] = r.zoneShare(static_cast<LoadZone>(z));
            f.zoneShares = shares;
        }
    }
    return f;
}

RecordingComparison compareRecordings(const EconomicVerdict& before, const EconomicVerdict& after) {
    RecordingComparison c;
    c.before = operationFiguresOf(before);
    c.after = operationFiguresOf(after);
    if (c.before.yearlyEnergyKwh && c.after.yearlyEnergyKwh) {
        c.yearlySavingKwh = *c.before.yearlyEnergyKwh - *c.after.yearlyEnergyKwh;
        c.yearlySavingYuan = *c.yearlySavingKwh * before.settings.pricePerKwh;
    }
    return c;
}

} // namespace keln

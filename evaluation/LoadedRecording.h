#pragma once

#include "acquisition/SampleDerivation.h"
#include "base/CurveScale.h"
#include "motor/EconomicEvaluation.h"
#include "motor/MotorModel.h"
#include "motor/RecordingEvaluation.h"
#include "motor/ReplacementAdvice.h"
#include "recording/RecordingIdentity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keln {

// The energy sums are kept after every kEnergyCheckpointStep-th sample of a load.
inline constexpr std::uint64_t kEnergyCheckpointStep = 256;

// The extremes of the curves a recording does not store, widened sample by sample from
// their start values: the motor's efficiency and load rate, the voltage and current
// unbalance (%).
struct DerivedExtremes {
    float efficiencyMax = 0;
    float efficiencyMin = 100;
    float loadRateMax = 0;
    float loadRateMin = 150;
    std::array<float, 2> unbalanceMax{0, 0};
    std::array<float, 2> unbalanceMin{200, 200};

    void widen(const MotorOperatingPoint& point) {
        if (point.efficiency > efficiencyMax) efficiencyMax = point.efficiency;
        if (point.efficiency < efficiencyMin) efficiencyMin = point.efficiency;
        if (point.loadRate > loadRateMax) loadRateMax = point.loadRate;
        if (point.loadRate < loadRateMin) loadRateMin = point.loadRate;
    }
    void widenUnbalances(const std::array<float, 2>& figures) {
        for (int u = 0; u < 2; ++u) {
            unbalanceMax[u] = std::max(unbalanceMax[u], figures[u]);
            unbalanceMin[u] = std::min(unbalanceMin[u], figures[u]);
        }
    }
};

// What an evaluation of every sample of a recording leaves: its header's figures, its
// extremes, the energy sums along the way and in total, the last sample, and the economic
// tally and output profile that the evaluation window and the advice work from.
struct LoadedRecording {
    std::uint64_t sampleCount = 0; // whole samples; a day holds millions
    float duration = 0;            // s, header record 2
    float startTime = 0;           // header record 1
    std::array<bool, 3> channels{true, true, true}; // connected transformers, for the unbalances
    MotorUnderTest motor;          // of the header, records 3..9
    // The recording's extremes: its closing records, or (where they are missing or
    // unusable) those of its samples, as a reception run keeps them.
    SampleExtremes recorded;
    DerivedExtremes derived;
    // The energy sums after every kEnergyCheckpointStep-th sample, at index
    // k / kEnergyCheckpointStep (index 0: before the first sample): a sample's energies
    // are worked out from the checkpoint at or before it (loadedEnergies).
    std::vector<EnergySums> energyCheckpoints;
    float totalActiveEnergy = 0;   // W·h, the last sample's
    float totalReactiveEnergy = 0; // var·h
    RecordedSampleEvaluation last; // the last sample's evaluation
    // The economic evaluation's sums, fed sample by sample; they keep the load rates, so
    // that the evaluation window and the report apply their settings.
    std::optional<EconomicTally> economics;
    // The present motor's output while it ran: what the replacement advice runs through
    // the library's motors.
    std::optional<OutputPowerProfile> outputProfile;
    // The file as it was when read: the results stand for that file only.
    std::optional<RecordingIdentity> identity;
};

// The loaded recording as its curves are drawn again: its file (UTF-8), what its load
// left, and the scales the load drew its curves on.
struct LoadedView {
    const std::string& path;
    const LoadedRecording& loaded;
    const std::array<CurveScale, 12>& scales; // kCurveCount
};

// What of a load's per-sample tables an evaluation without a window keeps: the energy
// checkpoints (the selected sample's energies) and the load rates of the economic tally
// (its evaluation under other settings). Without them its memory does not grow with the
// recording.
struct KeptTables {
    bool energies = true;
    bool loadRates = true;
    // The economic tally (with the supply's figures), and the extremes of the two
    // unbalance curves: the report's curve page needs neither.
    bool economics = true;
    bool unbalances = true;
    // The settings the economic tally zones the samples under: economicVerdictOfLoad
    // under these needs no load rates.
    EconomicSettings economicSettings{};
};

// The energies after sample k of a load (W·h, var·h, as the sample's ActiveEnergy and
// ReactiveEnergy): from the checkpoint at or before k and the samples after it, read from
// reader (the loaded recording) and evaluated as the load evaluated them. Nothing with
// the error empty where the load kept no checkpoint for k; nothing with the reader's
// error where the reading fails.
std::optional<std::array<float, 2>> loadedEnergies(const LoadedRecording& loaded, RecordingReader& reader,
                                                   std::uint64_t k, std::string& error);

// The economic evaluation of a completed load under these settings: its tally retuned
// (the load's own stays as it was). Nothing when no load has filled the tally, or when it
// kept no load rates and was made under other settings.
std::optional<EconomicVerdict> economicVerdictOfLoad(const LoadedRecording& loaded,
                                                     const EconomicSettings& settings);

// The replacement advice for a completed load under the verdict's settings (see
// economicVerdictOfLoad), from the output the load gathered; nothing when no load has.
std::optional<ReplacementAdvice> replacementAdviceOfLoad(const LoadedRecording& loaded,
                                                         const EconomicVerdict& verdict,
                                                         const MotorLibraryTable& library);

} // namespace keln

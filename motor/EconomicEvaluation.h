#pragma once

#include "motor/EconomicSettings.h"
#include "motor/EfficiencyClass.h"
#include "motor/MotorEconomics.h"
#include "motor/RecordingEvaluation.h"
#include "motor/SupplyQuality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keln {

class RecordingReader;

// The running-time distribution of load rate: 5 % wide bins over 0..120 %, then one
// for everything above.
inline constexpr int kLoadRateBins = 24;
inline constexpr double kLoadRateBinWidth = 0.05;

// The zone and the load-rate bin of a running sample from its load rate in % as the
// evaluation gives it (a 32-bit real): the same as MotorEconomics::zoneOf and the bins
// of (percent / 100) worked out in doubles, by comparing with the smallest percent of
// each zone and bin, found once. A load rate beyond arithmetic lies in the
// non-economic zone and the last bin; one below 0 in the last bin.
class LoadRateClassifier {
public:
    LoadRateClassifier() = default;
    explicit LoadRateClassifier(const MotorEconomics& motor);
    LoadZone zoneOf(float loadRatePercent) const {
        // The highest zone whose edge it reaches, chosen without a branch: a running
        // motor's load rate crosses the edges often.
        LoadZone zone = loadRatePercent >= m_generalFrom ? LoadZone::General : LoadZone::NonEconomic;
        zone = loadRatePercent >= m_economicFrom ? LoadZone::Economic : zone;
        return loadRatePercent >= m_overloadFrom ? LoadZone::Overload : zone;
    }
    int binOf(float loadRatePercent) const {
        if (!(loadRatePercent >= m_binFrom[0]) || loadRatePercent >= m_binFrom[kLoadRateBins])
            return kLoadRateBins;
        // Near the bin of the plain product; the edges decide.
        int bin = std::clamp(static_cast<int>(loadRatePercent * kBinsPerPercent), 0, kLoadRateBins - 1);
        // The product lies at most one bin off for every 32-bit real below the last edge
        // (all of them tried): one step either way, without a branch.
        bin -= bin > 0 && loadRatePercent < m_binFrom[bin];
        bin += loadRatePercent >= m_binFrom[bin + 1];
        return bin;
    }

private:
    static constexpr float kBinsPerPercent = static_cast<float>(1 / (100 * kLoadRateBinWidth));
    float m_overloadFrom = 0, m_economicFrom = 0, m_generalFrom = 0;
    std::array<float, kLoadRateBins + 1> m_binFrom{}; // bin b from m_binFrom[b]; the last: beyond the bins
};

// What a recording says about the motor's operation. Samples are equally spaced over
// the recording's duration, so shares of time are shares of samples and mean powers
// are means over samples.
struct RecordingEconomics {
    std::uint64_t samples = 0;
    std::uint64_t running = 0;     // evaluated as running: P above the no-load power, complete motor data
    std::uint64_t belowNoLoad = 0; // 0 <= P <= no-load power
    std::uint64_t generating = 0;  // P < 0
    std::uint64_t noMotorData = 0;
    std::uint64_t notDerived = 0; // values beyond arithmetic, as only a damaged file holds
    std::array<std::uint64_t, kLoadZoneCount> zoneSamples{}; // running samples by LoadZone
    std::array<std::uint64_t, kLoadRateBins + 1> loadRateBins{};

    double durationSeconds = 0;
    double meanInputKw = 0; // net, over the derived samples
    // Only where there are running samples:
    std::optional<double> meanRunningInputKw;
    std::optional<double> loadRateAtMeanInput; // the model's load rate at meanRunningInputKw
    std::optional<LoadZone> zoneAtMeanInput;
    std::optional<double> weightedEfficiency; // sum of output / sum of input over running samples

    double activeEnergyKwh = 0;     // net, as the analysis window shows it (duration x mean P)
    double reactiveEnergyKvarh = 0; // magnitude of the net reactive energy, likewise
    double outputEnergyKwh = 0;
    double lossEnergyKwh = 0; // input - output while the motor draws power (below no load: all of it)

    // At the settings' hours a year and price, from the mean powers.
    double yearlyEnergyKwh = 0;
    double yearlyEnergyCost = 0; // 元
    double yearlyLossKwh = 0;
    double yearlyLossCost = 0;

    // Fraction of the running samples in the zone; 0 when none ran.
    double zoneShare(LoadZone zone) const;
    // Fraction of all samples; 0 for an empty recording.
    double shareOfSamples(std::uint64_t count) const;
};

// The evaluation of one recording.
struct EconomicVerdict {
    bool ok = false;           // false: the recording could not be read; nothing else is filled
    std::string error;         // then why, in Chinese
    EconomicSettings settings; // the tolerance filled in where the motor data give it
    std::optional<MotorEconomics> motor;
    MotorEconomicsGap gap; // why motor is missing
    RecordingEconomics recording;
    // The zone of the load rate at the mean running input power; nothing where there is no
    // verdict, noVerdictReason then says why.
    std::optional<LoadZone> zone;
    std::string noVerdictReason;
    // The supply at the motor over the running time, with the load rate against the
    // derated power where both are known.
    SupplyQuality supply;
    // The motor's efficiency class from its nameplate (needs no samples).
    EfficiencyClass efficiencyClass;
};

// Collects the figures sample by sample, so that a window that evaluates a recording
// anyway can feed it as it goes. Without usable motor data it still counts states and
// energies; zones and the load-rate distribution stay empty.
class EconomicTally {
public:
    // The recording's motor data; settings that economicSettingsError refuses give no
    // motor figures, the gap naming the setting. With keepLoadRates the load rate of
    // every running sample is kept (4 bytes each), so that retune() can zone the samples
    // again under other settings without reading the recording again.
    // connected: the recording's connected channels (connectedChannels), which the supply
    // figures need.
    EconomicTally(const MotorParameters& motor, const EconomicSettings& settings, bool keepLoadRates = false,
                  const std::array<bool, 3>& connected = {true, true, true});

    // The motor's figures and zone edges (nothing without usable data), known before the
    // first sample.
    const std::optional<MotorEconomics>& motor() const { return m_verdict.motor; }

    // Room for the load rates of a recording of this many samples, taken at once: a list
    // that grows by doubling would copy itself while the samples arrive.
    void reserveLoadRates(std::uint64_t samples);

    // One sample as EvaluateRecordedSample (or the export) gave it.
    void add(const RecordedSampleEvaluation& evaluation);
    // The same with the sample's supply figures (sampleSupplyOf with the tally's
    // channels) already worked out.
    void add(const RecordedSampleEvaluation& evaluation, const SampleSupply& supply);
    // add() of each of count samples in turn, their supply figures worked out several at a
    // time.
    void add(const RecordedSampleEvaluation* evaluations, std::size_t count);
    EconomicVerdict finish(double durationSeconds) const;

    // The samples added so far under other settings: the motor's figures, the zones and
    // the load-rate distribution anew. Only for a tally that keeps its load rates, unless
    // the settings are those it was made or last retuned with (then nothing changes).
    void retune(const EconomicSettings& settings);
    bool canRetune(const EconomicSettings& settings) const {
        return m_keepLoadRates || settings == m_tunedTo;
    }

private:
    // The counts of the samples by state and the sums of their powers, as they grow.
    struct Sums {
        std::uint64_t samples = 0, notDerived = 0, running = 0, belowNoLoad = 0, generating = 0, noMotorData = 0;
        std::uint64_t derived = 0;
        double input = 0;    // kW over derived samples
        double reactive = 0; // kvar over derived samples
        double runningInput = 0;
        double runningOutput = 0;
        double loss = 0;
    };
    using ZoneCounts = std::array<std::uint64_t, kLoadZoneCount>;
    using BinCounts = std::array<std::uint64_t, kLoadRateBins + 1>;

    void tuneMotor(const EconomicSettings& settings);
    void countLoadRate(float loadRatePercent, ZoneCounts& zones, BinCounts& bins) const;
    // One sample into the sums and counts (a block's own, which stay in the registers,
    // or the tally's); true where the motor draws power (the sample counts in the supply
    // figures).
    bool tally(const RecordedSampleEvaluation& evaluation, Sums& sums, ZoneCounts& zones, BinCounts& bins);

    MotorParameters m_motorData;
    SupplyTally m_supply;
    LoadRateClassifier m_classifier; // of the motor, when there is one
    bool m_keepLoadRates = false;
    std::vector<float> m_loadRates; // % of the running samples, when kept
    EconomicSettings m_tunedTo;     // as given; the verdict's own has the tolerance filled in
    EconomicVerdict m_verdict;      // settings, motor figures or the gap, counts as they grow
    Sums m_sums; // the zones and the load-rate bins are counted in m_verdict
};

// Reads and evaluates every whole sample as the analysis window does (sample k at
// k x duration / N, the motor data of the header) and works out the figures. A recording
// without its trailer gives its whole samples; a damaged one, or one whose duration is
// not a number of seconds, is an error.
EconomicVerdict evaluateRecordingEconomics(RecordingReader& reader, const EconomicSettings& settings);
// The same, showing every evaluated sample to observe as well, for figures the tally does
// not keep.
EconomicVerdict
evaluateRecordingEconomics(RecordingReader& reader, const EconomicSettings& settings,
                           const std::function<void(const RecordedSampleEvaluation&)>& observe);

} // namespace keln

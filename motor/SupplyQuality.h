#pragma once

#include "acquisition/SampleSupply.h"
#include "base/Samples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keln {

struct RecordedSampleEvaluation;
struct RecordingHeader;

// The supply at the motor's terminals: how far the three voltages and the three currents
// differ from each other, and how far the voltage lies from the motor's rated one. All
// figures in double precision, in % of the mean; a figure that cannot be given is
// nothing, with the reason beside it, never NaN or infinity.

// The limits the figures are held against (keln.ini, group "supply"), in %.
struct SupplyLimits {
    double voltageDeviation = 5;       // ± around the rated voltage
    double voltageUnbalanceDerate = 1; // beyond it the motor is derated
    double voltageUnbalanceStop = 5;   // beyond it the motor is not to be run
    double currentUnbalance = 10;      // beyond it: look at the motor and its connections

    bool operator==(const SupplyLimits&) const = default;
};

// Empty when every limit is a usable number (above 0, at most 100, the derating start
// below the stop); otherwise a Chinese sentence naming the first that is not.
std::string supplyLimitsError(const SupplyLimits& limits);

// How the instrument's channels read the voltages: between a phase and the neutral, or
// between two phases.
enum class VoltageReading { Phase, Line };
const char* voltageReadingName(VoltageReading reading); // "相电压" / "线电压"

// Readings that lie nearer (by ratio) to the rated voltage / √3 than to the rated
// voltage are phase voltages; the boundary lies at rated / ⁴√3 (0.76 × rated).
VoltageReading voltageReadingOf(double meanVoltage, double ratedVoltage);
// The voltage the readings are compared against: the rated one, or rated / √3.
double nominalVoltage(double ratedVoltage, VoltageReading reading);

// Which channels a recording's transformer flags say are connected (red, blue, yellow).
std::array<bool, 3> connectedChannels(const RecordingHeader& header);

// Why the unbalances cannot be given for the recording when channels are missing, or
// empty with three.
std::string missingChannelsReason(const std::array<bool, 3>& connected);

// One figure over the running time of a recording.
struct SupplyFigure {
    std::uint64_t samples = 0;  // running samples that gave the figure
    std::optional<double> mean; // signed for the voltage deviation
    std::optional<double> p95;  // 95th percentile (of the magnitude), to 0.01 %
    std::optional<double> max;  // of the magnitude
    double shareBeyond = 0;     // fraction of the running samples beyond the limit
    std::string reason;         // why there is no figure, when there is none
};

// The voltage-unbalance derating of a motor: the factor on its rated power at a voltage
// unbalance in %, read from the curve of NEMA MG 1 (Part 14.35, Figure 14-1), straight
// between its points: 1 up to 1 %, 0.95 at 2 %, 0.88 at 3 %, 0.82 at 4 %, 0.75 at 5 %.
// Nothing beyond 5 %, where the motor is not to be run.
std::optional<double> voltageUnbalanceDerating(double unbalancePercent);

// The supply over a recording.
struct SupplyQuality {
    SupplyLimits limits;
    std::uint64_t runningSamples = 0; // samples in which the motor draws power (P > 0)
    SupplyFigure voltageUnbalance;
    SupplyFigure currentUnbalance;
    SupplyFigure voltageDeviation;         // of the mean voltage from the rated one
    std::optional<VoltageReading> reading; // how most samples read the voltages
    double voltageUnbalanceShareBeyondStop = 0;
    // From the mean voltage unbalance: 1 up to the derating limit, the curve's factor
    // beyond it, nothing beyond the stop limit (or without the figure).
    std::optional<double> deratingFactor;
    bool notToBeRun = false; // the mean voltage unbalance beyond the stop limit
    // The load rate at the mean input power against the derated power (filled in by
    // the economic evaluation where both are known).
    std::optional<double> deratedLoadRate;
};

// The plain verdict on the supply in one line, such as
// "电压不平衡度 2.40 %，超过 1 %：电动机应降额至 92 % 运行；…".
std::string supplyVerdictLine(const SupplyQuality& supply);

// Collects the figures sample by sample in fixed storage (one count per 0.01 % up to
// 200 %), so that its limits can change without reading the recording again.
class SupplyTally {
public:
    SupplyTally(double ratedVoltage, const std::array<bool, 3>& connected);

    // One sample as EvaluateRecordedSample gave it; counts only while the motor draws
    // power.
    void add(const RecordedSampleEvaluation& evaluation);
    // The same with the sample's figures (sampleSupplyOf its values and the tally's
    // channels) already worked out.
    void add(const RecordedSampleEvaluation& evaluation, const SampleSupply& supply);
    // add() of each of count samples in turn, the samples' figures worked out several at
    // a time where the processor can (the same figures, to the bit).
    void add(const RecordedSampleEvaluation* evaluations, std::size_t count);
    // The same with the number of lanes given (1, 2, 4 or 8; lanes::laneCount() above).
    void add(const RecordedSampleEvaluation* evaluations, std::size_t count, int laneCount);
    SupplyQuality finish(const SupplyLimits& limits) const;

    // A figure's counts: bin k holds the values in (k, k + 1] hundredths of a percent
    // (0 in bin 0), the last bin everything above 200 %.
    static constexpr int kBins = 20001;

    // The figures of a run of samples, for add() of a block: a figure that cannot be
    // given is NaN (every figure that can is finite), beside it its bin.
    struct Figures {
        static constexpr std::size_t kSamples = 256;
        double voltageUnbalance[kSamples];
        double currentUnbalance[kSamples];
        double meanVoltage[kSamples];
        double deviation[kSamples]; // from the mean voltage, where that is above 0
        std::int32_t voltageUnbalanceBin[kSamples];
        std::int32_t currentUnbalanceBin[kSamples];
        std::int32_t deviationBin[kSamples]; // of its magnitude
    };

    // For one that goes through a block's samples itself (the economic tally): the figures
    // of count (at most Figures::kSamples) samples, then those in which the motor draws
    // power (drawsPower[j] not 0) counted with them.
    void figuresOf(const RecordedSampleEvaluation* evaluations, std::size_t count, int laneCount,
                   Figures& figures) const;
    void countDrawingPower(const Figures& figures, const std::uint8_t* drawsPower, std::size_t count);

private:
    // kBins counts in pages of kPageBins, a page taken zeroed when its first value comes,
    // so that a recording whose figures stay in a narrow band (nearly every one) makes and
    // touches only a few small pages.
    class Counts {
    public:
        static constexpr int kPageBins = 128;
        static constexpr int kPages = (kBins + kPageBins - 1) / kPageBins;
        Counts() = default;
        Counts(const Counts& other) { *this = other; }
        Counts& operator=(const Counts& other);
        Counts(Counts&&) noexcept = default;
        Counts& operator=(Counts&&) noexcept = default;
        [[gnu::always_inline]] void increment(std::size_t k) {
            std::uint64_t* page = m_pages[k / kPageBins].get();
            if (!page) [[unlikely]]
                page = allocate(k / kPageBins);
            ++page[k % kPageBins];
        }
        std::uint64_t operator[](std::size_t k) const {
            const std::uint64_t* page = m_pages[k / kPageBins].get();
            return page ? page[k % kPageBins] : 0;
        }
        // The sum of the counts of bins from .. to (inclusive).
        std::uint64_t sum(std::size_t from, std::size_t to) const;
        // The first bin at which the counts from bin 0 on add up to rank; kBins when they
        // never do.
        std::size_t rankBin(std::uint64_t rank) const;

    private:
        std::uint64_t* allocate(std::size_t page);
        std::array<std::unique_ptr<std::uint64_t[]>, kPages> m_pages;
    };

    struct Figure {
        Counts bins;
        std::uint64_t count = 0;
        double sum = 0;
        double max = 0;
        [[gnu::always_inline]] void add(double value, double magnitude, std::size_t bin) {
            bins.increment(bin);
            ++count;
            sum += value;
            max = std::max(max, magnitude);
        }
        SupplyFigure finish(double limit, std::uint64_t running) const;
        std::uint64_t beyond(double limit) const;
    };

    void count(const SampleSupply& supply); // a sample in which the motor draws power

    double m_ratedVoltage = 0;
    std::array<bool, 3> m_connected{};
    bool m_deviationKnown = false; // a usable rated voltage
    double m_phaseBelow = 0;       // mean voltages below it are phase voltages
    double m_phaseNominal = 0;     // the rated voltage / √3
    std::uint64_t m_running = 0;
    std::uint64_t m_phaseSamples = 0, m_lineSamples = 0;
    Figure m_voltageUnbalance, m_currentUnbalance, m_voltageDeviation;
};

} // namespace keln

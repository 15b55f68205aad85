#include "motor/EconomicEvaluation.h"

#include "base/DoubleLanes.h"
#include "recording/RecordingFile.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

namespace keln {

double RecordingEconomics::zoneShare(LoadZone zone) const {
    return running ? static_cast<double>(zoneSamples[static_cast<int>(zone)]) / running : 0;
}

double RecordingEconomics::shareOfSamples(std::uint64_t count) const {
    return samples ? static_cast<double>(count) / samples : 0;
}

namespace {

// Finite reals and the infinities in their order, as integers (both zeros are 0).
std::int64_t orderKey(float x) {
    const auto bits = std::bit_cast<std::int32_t>(x);
    return bits >= 0 ? bits : -static_cast<std::int64_t>(bits & 0x7fffffff);
}

float fromOrderKey(std::int64_t key) {
    return key >= 0 ? std::bit_cast<float>(static_cast<std::int32_t>(key))
                    : std::bit_cast<float>(
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(-key) | 0x80000000u));
}

// The smallest real x (from -infinity to +infinity) for which `holds`, which once true
// stays true for every larger x; a NaN, which no comparison passes, when none.
template <typename Holds> float smallestWhere(Holds holds) {
    std::int64_t low = orderKey(-std::numeric_limits<float>::infinity());
    std::int64_t high = orderKey(std::numeric_limits<float>::infinity());
    if (!holds(fromOrderKey(high))) return std::numeric_limits<float>::quiet_NaN();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (holds(fromOrderKey(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return fromOrderKey(low);
}

} // namespace

LoadRateClassifier::LoadRateClassifier(const MotorEconomics& motor) {
    auto from = [&motor](LoadZone zone) {
        return smallestWhere([&](float percent) { return motor.zoneOf(percent / 100.0) >= zone; });
    };
    m_overloadFrom = from(LoadZone::Overload);
    m_economicFrom = from(LoadZone::Economic);
    m_generalFrom = from(LoadZone::General);
    for (int b = 0; b <= kLoadRateBins; ++b)
        m_binFrom[b] = smallestWhere(
            [b](float percent) { return std::floor(percent / 100.0 / kLoadRateBinWidth) >= b; });
}

EconomicTally::EconomicTally(const MotorParameters& motor, const EconomicSettings& settings,
                             bool keepLoadRates, const std::array<bool, 3>& connected)
    : m_motorData(motor), m_supply(motor.ratedVoltage, connected), m_keepLoadRates(keepLoadRates) {
    m_verdict.efficiencyClass = efficiencyClassOf(motor);
    tuneMotor(settings);
}

void EconomicTally::tuneMotor(const EconomicSettings& settings) {
    m_tunedTo = settings;
    m_verdict.settings = settings;
    m_verdict.motor = motorEconomicsOf(m_motorData, settings, m_verdict.gap);
    if (m_verdict.motor) m_classifier = LoadRateClassifier(*m_verdict.motor);
    if (m_verdict.motor) m_verdict.settings.efficiencyTolerance = m_verdict.motor->efficiencyTolerance;
}

[[gnu::always_inline]] inline void EconomicTally::countLoadRate(float loadRatePercent, ZoneCounts& zones,
                                                               BinCounts& bins) const {
    if (!m_verdict.motor) return;
    ++zones[static_cast<int>(m_classifier.zoneOf(loadRatePercent))];
    ++bins[m_classifier.binOf(loadRatePercent)];
}

void EconomicTally::retune(const EconomicSettings& settings) {
    if (settings == m_tunedTo) return;
    assert(m_keepLoadRates);
    tuneMotor(settings);
    RecordingEconomics& r = m_verdict.recording;
    r.zoneSamples.fill(0);
    r.loadRateBins.fill(0);
    for (const float loadRate : m_loadRates)
        countLoadRate(loadRate, r.zoneSamples, r.loadRateBins);
}

void EconomicTally::reserveLoadRates(std::uint64_t samples) {
    if (m_keepLoadRates) m_loadRates.reserve(static_cast<std::size_t>(samples));
}

void EconomicTally::add(const RecordedSampleEvaluation& e) {
    m_supply.add(e);
    tally(e, m_sums, m_verdict.recording.zoneSamples, m_verdict.recording.loadRateBins);
}

void EconomicTally::add(const RecordedSampleEvaluation& e, const SampleSupply& supply) {
    m_supply.add(e, supply);
    tally(e, m_sums, m_verdict.recording.zoneSamples, m_verdict.recording.loadRateBins);
}

[[gnu::always_inline]] inline bool EconomicTally::tally(const RecordedSampleEvaluation& e, Sums& s,
                                                       ZoneCounts& zones, BinCounts& bins) {
    ++s.samples;
    const double p = e.sample[sample::P];
    if (e.errorNumber != 0 || e.motorState == MotorRunState::NotDerived || !std::isfinite(p)) {
        ++s.notDerived;
        return false;
    }
    ++s.derived;
    s.input += p;
    s.reactive += e.sample[sample::Q];
    switch (e.motorState) {
    case MotorRunState::Running: {
        ++s.running;
        s.runningInput += p;
        s.runningOutput += e.operatingPoint.outputPower;
        s.loss += p - e.operatingPoint.outputPower;
        if (m_keepLoadRates) m_loadRates.push_back(e.operatingPoint.loadRate);
        countLoadRate(e.operatingPoint.loadRate, zones, bins);
        break;
    }
    case MotorRunState::BelowNoLoad:
        ++s.belowNoLoad;
        s.loss += p; // nothing reaches the shaft
        break;
    case MotorRunState::Generating:
        ++s.generating;
        break;
    case MotorRunState::NoMotorData:
        ++s.noMotorData;
        break;
    case MotorRunState::NotDerived:
        break;
    }
    return p > 0;
}

void EconomicTally::add(const RecordedSampleEvaluation* evaluations, std::size_t count) {
    // One pass over the samples for both tallies, the supply figures worked out ahead for
    // a run of them at a time.
    // The sums and counts in locals while the block lasts: the tally's own, which every
    // store to the supply's counts could change as far as the compiler knows, would go
    // through memory at each sample.
    const int laneCount = lanes::laneCount();
    SupplyTally::Figures figures;
    Sums sums = m_sums;
    ZoneCounts zones{};
    BinCounts bins{};
    for (std::size_t from = 0; from < count; from += SupplyTally::Figures::kSamples) {
        const std::size_t n = std::min(count - from, SupplyTally::Figures::kSamples);
        const RecordedSampleEvaluation* e = evaluations + from;
        // The tallies one after the other, each with fewer values to keep in the registers.
        std::uint8_t drawsPower[SupplyTally::Figures::kSamples];
        for (std::size_t j = 0; j < n; ++j)
            drawsPower[j] = tally(e[j], sums, zones, bins);
        m_supply.figuresOf(e, n, laneCount, figures);
        m_supply.countDrawingPower(figures, drawsPower, n);
    }
    m_sums = sums;
    RecordingEconomics& r = m_verdict.recording;
    for (std::size_t z = 0; z < zones.size(); ++z)
        r.zoneSamples[z] += zones[z];
    for (std::size_t b = 0; b < bins.size(); ++b)
        r.loadRateBins[b] += bins[b];
}

EconomicVerdict EconomicTally::finish(double durationSeconds) const {
    EconomicVerdict verdict = m_verdict;
    verdict.ok = true;
    RecordingEconomics& r = verdict.recording;
    r.durationSeconds = durationSeconds;
    const Sums& s = m_sums;
    r.samples = s.samples;
    r.running = s.running;
    r.belowNoLoad = s.belowNoLoad;
    r.generating = s.generating;
    r.noMotorData = s.noMotorData;
    r.notDerived = s.notDerived;
    const EconomicSettings& settings = verdict.settings;
    if (s.derived > 0) {
        const double n = static_cast<double>(s.derived);
        const double hours = durationSeconds / 3600;
        r.meanInputKw = s.input / n;
        const double meanLossKw = s.loss / n;
        r.activeEnergyKwh = r.meanInputKw * hours;
        r.reactiveEnergyKvarh = std::fabs(s.reactive / n * hours);
        r.outputEnergyKwh = s.runningOutput / n * hours;
        r.lossEnergyKwh = meanLossKw * hours;
        r.yearlyEnergyKwh = r.meanInputKw * settings.hoursPerYear;
        r.yearlyEnergyCost = r.yearlyEnergyKwh * settings.pricePerKwh;
        r.yearlyLossKwh = meanLossKw * settings.hoursPerYear;
        r.yearlyLossCost = r.yearlyLossKwh * settings.pricePerKwh;
    }
    if (r.running > 0) {
        r.meanRunningInputKw = s.runningInput / static_cast<double>(r.running);
        r.weightedEfficiency = s.runningOutput / s.runningInput;
        if (verdict.motor) {
            r.loadRateAtMeanInput = verdict.motor->loadRateAtInput(*r.meanRunningInputKw);
            r.zoneAtMeanInput = verdict.motor->zoneOf(*r.loadRateAtMeanInput);
        }
    }

    verdict.supply = m_supply.finish(settings.supply);
    if (r.loadRateAtMeanInput && verdict.supply.deratingFactor)
        verdict.supply.deratedLoadRate = *r.loadRateAtMeanInput / *verdict.supply.deratingFactor;

    if (!verdict.motor)
        verdict.noVerdictReason = verdict.gap.reason;
    else if (!r.zoneAtMeanInput)
        verdict.noVerdictReason = "记录中没有电动机运行的样本（输入功率均不大于空载功率，或处于发电状态）";
    else
        verdict.zone = r.zoneAtMeanInput;
    return verdict;
}

EconomicVerdict evaluateRecordingEconomics(RecordingReader& reader, const EconomicSettings& settings) {
    return evaluateRecordingEconomics(reader, settings, {});
}

EconomicVerdict
evaluateRecordingEconomics(RecordingReader& reader, const EconomicSettings& settings,
                           const std::function<void(const RecordedSampleEvaluation&)>& observe) {
    EconomicVerdict verdict;
    verdict.settings = settings;
    if (reader.completeness() == RecordingCompleteness::Damaged) {
        verdict.error = "记录文件已损坏：" + std::to_string(reader.fileBytes()) +
                        " 字节既不是完整的记录，也不是缺少结尾记录的记录";
        return verdict;
    }
    const RecordingHeader& header = reader.header();
    if (!(std::isfinite(header.duration) && header.duration >= 0)) {
        verdict.error = "记录文件的时长不是有效的秒数";
        return verdict;
    }
    if (const std::string error = economicSettingsError(settings); !error.empty()) {
        verdict.error = error;
        return verdict;
    }

    EconomicTally tally(header.motor, settings, false, connectedChannels(header));
    RecordedSampleEvaluator evaluator(header.motor);
    const std::uint64_t n = reader.sampleCount();
    constexpr std::size_t kBlock = 4096;
    std::vector<RawFrame> block;
    std::vector<RecordedSampleEvaluation> evaluations(kBlock);
    for (std::uint64_t first = 0; first < n; first += kBlock) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, n - first));
        if (!reader.readSamples(first, count, block)) {
            verdict.error = reader.error();
            return verdict;
        }
        evaluator.evaluateStoredBlock(block.data(), count, first + 1, n, header.duration, header.startTime,
                                      evaluations.data());
        tally.add(evaluations.data(), count);
        if (observe)
            for (std::size_t i = 0; i < count; ++i)
                observe(evaluations[i]);
    }
    return tally.finish(header.duration);
}

} // namespace keln

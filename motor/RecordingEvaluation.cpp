#include "motor/RecordingEvaluation.h"

#include "acquisition/SampleDerivation.h"
#include "base/DoubleLanes.h"
#include "base/ElapsedTime.h" // isClockTime
#include "motor/MotorModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace keln {

RecordedSampleEvaluation RecordedSampleEvaluator::evaluate(float sampleTime, float startTime, float elapsedSeconds,
                                                          DerivedSample& sample, RawFrame& raw) {
    std::copy(sample.begin(), sample.begin() + 9, raw.begin());
    const PhaseTotals totals = combinePhases(raw);
    // The start time only names the clock time: without one, the run's own elapsed time.
    const float runSeconds = isClockTime(startTime) ? sampleTime - startTime : elapsedSeconds;
    return finish(totals, runSeconds, sample, raw, nullptr);
}

// Inlined: a block calls it for every sample.
[[gnu::always_inline]] inline void RecordedSampleEvaluator::settle(RecordedSampleEvaluation& result,
                                                                  double activePower, double reactivePower,
                                                                  double powerFactor, double apparentPower,
                                                                  int error, const MotorOperatingPoint* point) {
    DerivedSample& sample = result.sample;
    sample[sample::ActiveEnergy] = std::fabs(m_energy.activeEnergy) * 1000.0f;
    sample[sample::ReactiveEnergy] = std::fabs(m_energy.reactiveEnergy) * 1000.0f;
    result.errorNumber = error;
    if (error) {
        sample[sample::P] = sample[sample::Q] = sample[sample::PF] = sample[sample::S] = 0;
        result.operatingPoint = m_point;
        result.motorState = MotorRunState::NotDerived;
        result.lagging = false;
        return;
    }
    sample[sample::P] = static_cast<float>(activePower);
    sample[sample::Q] = static_cast<float>(reactivePower);
    sample[sample::PF] = static_cast<float>(powerFactor);
    sample[sample::S] = static_cast<float>(apparentPower);
    result.lagging = powerFactor < 0;

    const float p = sample[sample::P];
    if (!m_motor.valid) {
        m_point = {};
        result.motorState = MotorRunState::NoMotorData;
    } else if (p > m_motor.parameters.noLoadPower) {
        m_point = point ? *point : m_motor.operatingPointAt(p);
        result.motorState = MotorRunState::Running;
    } else if (p >= 0) {
        m_point = {};
        result.motorState = MotorRunState::BelowNoLoad;
    } else {
        result.motorState = MotorRunState::Generating;
    }
    result.operatingPoint = m_point;
}

RecordedSampleEvaluation RecordedSampleEvaluator::finish(const PhaseTotals& totals, float runSeconds,
                                                        DerivedSample& sample, RawFrame& raw,
                                                        const MotorOperatingPoint* point) {
    int error = totals.errorNumber;
    // The energies are shown in W·h and var·h: a total that fits in kWh may not there.
    if (!error && !accumulateEnergy(m_energy, totals.activePower, totals.reactivePower, runSeconds, 1000))
        error = kErrorOverflow;
    if (!error) raw = totals.limited;
    RecordedSampleEvaluation result;
    result.sample = sample;
    settle(result, totals.activePower, totals.reactivePower, totals.powerFactor, totals.apparentPower, error,
           point);
    sample = result.sample;
    return result;
}

RecordedSampleEvaluation RecordedSampleEvaluator::evaluateStored(const RawFrame& stored, std::uint64_t k,
                                                                std::uint64_t n, float durationSeconds,
                                                                float startTime) {
    const float elapsed = recordedSampleElapsed(k, n, durationSeconds);
    DerivedSample sample{};
    std::copy(stored.begin(), stored.end(), sample.begin());
    RawFrame raw{};
    return evaluate(startTime + elapsed, startTime, elapsed, sample, raw);
}

void RecordedSampleEvaluator::evaluateStoredBlock(const RawFrame* stored, std::size_t count, std::uint64_t firstK,
                                                  std::uint64_t n, float durationSeconds, float startTime,
                                                  RecordedSampleEvaluation* results) {
    const int laneCount = lanes::laneCount();
    combinePhasesBlock(stored, count, m_totals, laneCount);
    if (m_motor.valid) {
        m_inputs.resize(count);
        m_points.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_inputs[i] = static_cast<float>(m_totals.activePower[i]);
        m_motor.operatingPointsAt(m_inputs.data(), count, m_points.data());
    }
    // As evaluateStored: the sample's clock time from its elapsed time, and back.
    const bool clockTime = isClockTime(startTime);
    const float interval = sampleInterval(n, durationSeconds);
    m_seconds.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float elapsed = n ? static_cast<float>(static_cast<double>(firstK + i) * interval) : 0.0f;
        m_seconds[i] = clockTime ? (startTime + elapsed) - startTime : elapsed;
    }
    // The energies are shown in W·h and var·h: a total that fits in kWh may not there.
    accumulateEnergyBlock(m_energy, m_totals, m_seconds.data(), count, 1000, m_energies, laneCount);
    const float endActive = m_energy.activeEnergy, endReactive = m_energy.reactiveEnergy;
    for (std::size_t i = 0; i < count; ++i) {
        RecordedSampleEvaluation& result = results[i];
        std::copy(stored[i].begin(), stored[i].end(), result.sample.begin());
        m_energy.activeEnergy = m_energies.active[i];
        m_energy.reactiveEnergy = m_energies.reactive[i];
        const int error = m_totals.errorNumber[i] ? m_totals.errorNumber[i]
                          : m_energies.fits[i]    ? 0
                                                  : kErrorOverflow;
        settle(result, m_totals.activePower[i], m_totals.reactivePower[i], m_totals.powerFactor[i],
               m_totals.apparentPower[i], error, m_motor.valid ? &m_points[i] : nullptr);
    }
    m_energy.activeEnergy = endActive;
    m_energy.reactiveEnergy = endReactive;
}

float sampleInterval(std::uint64_t n, float durationSeconds) {
    return n ? durationSeconds / static_cast<float>(n) : 0.0f;
}

float recordedSampleElapsed(std::uint64_t k, std::uint64_t n, float durationSeconds) {
    if (n == 0) return 0;
    // Each sample's time from its number, not by adding intervals up: over many samples
    // the sum of rounded intervals drifts away from the recording's duration.
    return static_cast<float>(static_cast<double>(k) * sampleInterval(n, durationSeconds));
}

} // namespace keln

#include "motor/RecordingEvaluation.h"

#include "acquisition/SampleDerivation.h"
#include "app/AppState.h"
#include "base/ElapsedTime.h" // isClockTime
#include "motor/MotorModel.h"

#include <algorithm>
#include <cmath>

namespace keln {

RecordedSampleEvaluation EvaluateRecordedSample(AppState& state, float sampleTime, float startTime,
                                                float elapsedSeconds, DerivedSample& sample, RawFrame& raw) {
    RecordedSampleEvaluation result;
    std::copy(sample.begin(), sample.begin() + 9, raw.begin());

    const PhaseTotals totals = combinePhases(raw);
    int error = totals.errorNumber;
    // The start time only names the clock time: without one, the run's own elapsed time.
    const float runSeconds = isClockTime(startTime) ? sampleTime - startTime : elapsedSeconds;
    // The energies are shown in W·h and var·h: a total that fits in kWh may not there.
    if (!error && !accumulateEnergy(state, totals.activePower, totals.reactivePower, runSeconds, 1000))
        error = kErrorOverflow;
    if (error) {
        sample[sample::P] = sample[sample::Q] = sample[sample::PF] = sample[sample::S] = 0;
        sample[sample::ActiveEnergy] = std::fabs(state.activeEnergy) * 1000.0f;
        sample[sample::ReactiveEnergy] = std::fabs(state.reactiveEnergy) * 1000.0f;
        result.sample = sample;
        result.operatingPoint = state.operatingPoint;
        result.motorState = MotorRunState::NotDerived;
        result.errorNumber = error;
        return result;
    }
    raw = totals.limited;
    sample[sample::P] = static_cast<float>(totals.activePower);
    sample[sample::Q] = static_cast<float>(totals.reactivePower);
    sample[sample::PF] = static_cast<float>(totals.powerFactor);
    sample[sample::S] = static_cast<float>(totals.apparentPower);
    sample[sample::ActiveEnergy] = std::fabs(state.activeEnergy) * 1000.0f;
    sample[sample::ReactiveEnergy] = std::fabs(state.reactiveEnergy) * 1000.0f;
    result.lagging = totals.powerFactor < 0;

    const float p = sample[sample::P];
    if (!state.motorDataValid) {
        state.operatingPoint = {};
        result.motorState = MotorRunState::NoMotorData;
    } else if (p > state.motor.noLoadPower) {
        state.operatingPoint =
            motorOperatingPoint(p, state.motor.ratedPower, state.motor.noLoadPower, state.motorRatedLoss);
        result.motorState = MotorRunState::Running;
    } else if (p >= 0) {
        state.operatingPoint = {};
        result.motorState = MotorRunState::BelowNoLoad;
    } else {
        result.motorState = MotorRunState::Generating;
    }
    result.sample = sample;
    result.operatingPoint = state.operatingPoint;
    return result;
}

void beginRecordingEvaluation(AppState& state, const MotorParameters& recordedMotor) {
    state.motor = recordedMotor;
    state.motorDataValid = recordedMotor.complete();
    if (state.motorDataValid) state.motorRatedLoss = ratedLossOf(recordedMotor);
    state.activePowerSum = 0;
    state.reactivePowerSum = 0;
    state.powerSampleCount = 0;
    state.activeEnergy = 0; // a run's totals in kWh may not fit once shown in W·h
    state.reactiveEnergy = 0;
}

float recordedSampleElapsed(std::uint64_t k, std::uint64_t n, float durationSeconds) {
    if (n == 0) return 0;
    // Each sample's time from its number, not by adding intervals up: over many samples
    // the sum of rounded intervals drifts away from the recording's duration.
    const float interval = durationSeconds / static_cast<float>(n);
    return static_cast<float>(static_cast<double>(k) * interval);
}

} // namespace keln

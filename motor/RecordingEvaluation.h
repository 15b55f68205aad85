#pragma once

#include "base/MotorParameters.h"
#include "base/Samples.h"

#include <cstdint>

namespace keln {

struct AppState;

// Which of the motor's running data a recorded sample gives.
enum class MotorRunState {
    NoMotorData, // a motor value is 0: nothing computed, operating point 0, 0, 0
    Running,     // P above the no-load power: the operating point is computed
    BelowNoLoad, // 0 <= P <= no-load power: operating point 0, 0, 0
    Generating,  // P < 0: the operating point keeps the previous sample's values
    NotDerived,  // the sample's values are beyond arithmetic (see errorNumber)
};

struct RecordedSampleEvaluation {
    DerivedSample sample{}; // energies in W·h and var·h, power factor signed
    MotorOperatingPoint operatingPoint;
    MotorRunState motorState = MotorRunState::NoMotorData;
    bool lagging = false; // power factor below 0 ("L"), else "C"
    // Non-zero (a run-time error number) when the values are beyond arithmetic, as only a
    // corrupted file gives: the sample keeps its stored values, places 2, 5, 8 and 9 are
    // 0, the energies and the operating point are left as they were. Reported, never
    // thrown: the rest of the recording is still evaluated.
    int errorNumber = 0;
};

// The analysis window's derivation of one recorded sample. On entry places 0..8 of
// sample hold the stored values; on return all twelve hold the derived quantities, as
// in the result. Differs from the live derivation in that the limited channel powers go
// into raw, the power factor keeps its sign, the energies are in W·h and var·h, and no
// maxima or minima are kept. Leaves the operating point in the state; the elapsed time
// is split into hours, minutes and seconds only where it is shown (splitElapsed).
RecordedSampleEvaluation EvaluateRecordedSample(AppState& state, float sampleTime, float startTime,
                                                float elapsedSeconds, DerivedSample& sample, RawFrame& raw);

// Takes a recording's motor data (header records 3..9) as the recording load does:
// valid when none is 0 (nor beyond arithmetic), and then the rated loss recomputed;
// otherwise the rated loss is left as it was. Also starts the sums and energies afresh,
// as evaluation of the first sample needs.
void beginRecordingEvaluation(AppState& state, const MotorParameters& recordedMotor);

// Elapsed time of sample k (from 1) of n in a recording of durationSeconds: k intervals,
// the first sample one interval after the start.
float recordedSampleElapsed(std::uint64_t k, std::uint64_t n, float durationSeconds);

} // namespace keln

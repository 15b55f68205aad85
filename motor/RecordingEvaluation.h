#pragma once

#include "acquisition/SampleDerivation.h"
#include "base/MotorParameters.h"
#include "base/Samples.h"
#include "motor/MotorModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keln {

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

// The evaluation of a recording's samples, taken in order: what it carries from one
// sample to the next, the energy sums and the motor's operating point, and the motor of
// the recording's header (records 3..9). Every pass over a recording holds one.
class RecordedSampleEvaluator {
public:
    RecordedSampleEvaluator() = default;
    // The sums start afresh, as the evaluation of the first sample needs.
    explicit RecordedSampleEvaluator(const MotorParameters& recordedMotor) { m_motor.take(recordedMotor); }
    // The same with the motor under test as it stands.
    explicit RecordedSampleEvaluator(const MotorUnderTest& motor) : m_motor(motor) {}

    // The analysis window's derivation of one recorded sample. On entry places 0..8 of
    // sample hold the stored values; on return all twelve hold the derived quantities,
    // as in the result. Differs from the live derivation in that the limited channel
    // powers go into raw, the power factor keeps its sign, the energies are in W·h and
    // var·h, and no maxima or minima are kept. The elapsed time is split into hours,
    // minutes and seconds only where it is shown (splitElapsed).
    RecordedSampleEvaluation evaluate(float sampleTime, float startTime, float elapsedSeconds,
                                      DerivedSample& sample, RawFrame& raw);
    // Sample k (from 1) of n of a recording of durationSeconds that started at
    // startTime, from its stored values.
    RecordedSampleEvaluation evaluateStored(const RawFrame& stored, std::uint64_t k, std::uint64_t n,
                                            float durationSeconds, float startTime);

    // evaluateStored of samples firstK .. firstK + count - 1 into results: the same
    // results, the phases combined and the operating points worked out several samples
    // at a time where the processor can.
    void evaluateStoredBlock(const RawFrame* stored, std::size_t count, std::uint64_t firstK, std::uint64_t n,
                             float durationSeconds, float startTime, RecordedSampleEvaluation* results);

    // Goes on from the sums and operating point an evaluation had after some sample.
    void resume(const EnergySums& energy, const MotorOperatingPoint& point = {}) {
        m_energy = energy;
        m_point = point;
    }
    const EnergySums& energy() const { return m_energy; }
    const MotorOperatingPoint& operatingPoint() const { return m_point; }
    const MotorUnderTest& motor() const { return m_motor; }

private:
    // A sample once its phases are combined: its energies, its state and its operating
    // point (point where it was worked out already, else here).
    RecordedSampleEvaluation finish(const PhaseTotals& totals, float runSeconds, DerivedSample& sample,
                                    RawFrame& raw, const MotorOperatingPoint* point);
    // The rest of a sample whose stored values are in places 0..8 of result's sample, once
    // its energies are in m_energy: the derived values, the state and the operating point,
    // or with error its failure.
    void settle(RecordedSampleEvaluation& result, double activePower, double reactivePower, double powerFactor,
                double apparentPower, int error, const MotorOperatingPoint* point);

    MotorUnderTest m_motor;
    EnergySums m_energy;
    MotorOperatingPoint m_point;
    // A block's intermediate results (evaluateStoredBlock).
    PhaseTotalsBlock m_totals;
    std::vector<float> m_inputs;
    std::vector<MotorOperatingPoint> m_points;
    std::vector<float> m_seconds; // the run time of each sample
    EnergyBlock m_energies;
};

// Elapsed time of sample k (from 1) of n in a recording of durationSeconds: k intervals,
// the first sample one interval after the start.
float recordedSampleElapsed(std::uint64_t k, std::uint64_t n, float durationSeconds);
// The interval between two of the n samples (0 without samples).
float sampleInterval(std::uint64_t n, float durationSeconds);

} // namespace keln

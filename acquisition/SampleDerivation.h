#pragma once

#include "base/Samples.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace keln {

// Copies a frame into elements 0..8 of the sample, currents multiplied by the CT
// ratio, voltages by the PT ratio and active powers by both: the values a recording
// stores and the derivation works on.
void applyTransformerRatios(const RawFrame& frame, float ctRatio, float ptRatio, DerivedSample& sample);

// Run-time error numbers of a failed derivation.
inline constexpr int kErrorInvalidArgument = 5;
inline constexpr int kErrorOverflow = 6;
inline constexpr int kErrorDivisionByZero = 11;

// The per-channel apparent and reactive powers and the totals of one sample.
struct PhaseTotals {
    RawFrame limited{};         // the nine values with each channel's P limited to its apparent power
    double activePower = 0;     // P, kW, signed
    double reactivePower = 0;   // Q, kVar, signed as the channel currents say
    double apparentPower = 0;   // S, kVA
    double powerFactor = 1;     // P × sgn(Q) / S, 1 when Q is 0
    int errorNumber = 0;        // 0, or why the arithmetic failed
};

// Each channel's apparent power U × I / 1000 (a 32-bit real), its active power limited
// to that in magnitude, its reactive power with the sign of its current; then the totals.
PhaseTotals combinePhases(const RawFrame& values);
// The totals of a block of samples, each figure in a list of its own; the limited channel
// powers are not kept.
struct PhaseTotalsBlock {
    std::vector<double> activePower, reactivePower, apparentPower, powerFactor;
    std::vector<int> errorNumber;
    void resize(std::size_t count);
    void set(std::size_t i, const PhaseTotals& t) {
        activePower[i] = t.activePower;
        reactivePower[i] = t.reactivePower;
        apparentPower[i] = t.apparentPower;
        powerFactor[i] = t.powerFactor;
        errorNumber[i] = t.errorNumber;
    }
};
// combinePhases for count samples, several at a time where the processor can (the same
// bits as one by one); laneCount 1, 2, 4 or 8 chooses the width, the other form the widest
// the processor runs (lanes::laneCount).
void combinePhasesBlock(const RawFrame* values, std::size_t count, PhaseTotalsBlock& totals);
void combinePhasesBlock(const RawFrame* values, std::size_t count, PhaseTotalsBlock& totals, int laneCount);

// The derivation alone, for recorded samples: reads the per-channel values from
// frameValues, writes the limited powers back into it, and stores P, Q, the signed
// power factor and S in elements 2, 5, 8 and 9 of the sample.
void CombinePhasePowers(DerivedSample& sample, RawFrame& frameValues);

// The running sums of a run or of an evaluation, enough to go on evaluating the energies
// of the samples after. The sums and the count are wider than the samples: over a day of
// frames a 32-bit sum stops absorbing new samples and the mean power drifts.
struct EnergySums {
    double activePowerSum = 0;
    double reactivePowerSum = 0;
    double powerSampleCount = 0;
    float activeEnergy = 0;   // kWh
    float reactiveEnergy = 0; // kVarh
};

// The largest and smallest value of each of the twelve quantities over some samples,
// as a reception run keeps them for the recording's closing records: the active power
// signed, the others as magnitudes.
struct SampleExtremes {
    DerivedSample maxima{};
    DerivedSample minima{};

    // No sample yet: every value widens both.
    void reset() {
        maxima.fill(-100000.0f);
        minima.fill(100000.0f);
    }
    void widen(const DerivedSample& sample) {
        for (int k = 0; k < 12; ++k) {
            const float v = k == sample::P ? sample[k] : std::fabs(sample[k]);
            if (v > maxima[k]) maxima[k] = v;
            if (v < minima[k]) minima[k] = v;
        }
    }
};

// What a run keeps of its samples: the energy sums and the extremes.
struct RunStatistics {
    EnergySums energy;
    SampleExtremes extremes;
};

struct LiveFrameOutcome {
    int errorNumber = 0;  // 0 when the frame was derived completely
    bool lagging = false; // the signed power factor was below 0 ("L"), else "C"
};

// The live derivation of one frame: the sample's elements 0..8 hold the scaled values
// on entry and all twelve quantities on return (power factor as its magnitude, energies
// in kWh and kVarh); the run's sums, energies, maxima and minima grow. energySeconds is
// the run's elapsed clock time that the energies are measured over. On failure the
// remaining steps are skipped and the outcome carries the error number.
LiveFrameOutcome processLiveFrame(RunStatistics& run, float energySeconds, DerivedSample& sample,
                                  RawFrame& frameValues);

// Adds P and Q to the run's sums and recomputes the energies as elapsed time × mean
// power (kWh, kVarh). False, the energies left as they were, when they are not finite
// 32-bit reals once multiplied by shownScale (1000 where they are shown in W·h).
bool accumulateEnergy(EnergySums& sums, double activePower, double reactivePower, float energySeconds,
                      double shownScale = 1);

// accumulateEnergy over a block of samples in their order, with the divisions of several
// samples at once (laneCount as for combinePhasesBlock). The samples whose totals failed
// (errorNumber) stay out of the sums, as accumulateEnergy is not called for them. Then
// fits[i] is accumulateEnergy's result for sample i (true for those left out), and
// active[i], reactive[i] are the sums' energies after it.
struct EnergyBlock {
    std::vector<double> activeSums, reactiveSums, counts; // the sums after each sample
    std::vector<float> active, reactive;                 // kWh, kVarh
    std::vector<unsigned char> fits;
};
void accumulateEnergyBlock(EnergySums& sums, const PhaseTotalsBlock& totals, const float* energySeconds,
                           std::size_t count, double shownScale, EnergyBlock& block, int laneCount);

// Puts the run's statistics back to their start values (the energies stay until the
// first sample replaces them).
void resetRunStatistics(RunStatistics& run);

// The message the user sees for a failed derivation.
std::string receiveErrorMessage(int errorNumber);

} // namespace keln

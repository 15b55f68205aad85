#include "acquisition/SampleDerivation.h"

#include "base/DoubleLanes.h"

#include <cmath>
#include <limits>

namespace keln {

namespace {

int sgn(double x) { return (x > 0) - (x < 0); }

bool fitsReal(double x) { return std::isfinite(x) && std::fabs(x) <= std::numeric_limits<float>::max(); }

} // namespace

void applyTransformerRatios(const RawFrame& frame, float ctRatio, float ptRatio, DerivedSample& sample) {
    const float powerRatio = ctRatio * ptRatio;
    for (int c = 0; c < 3; ++c) {
        sample[3 * c] = frame[3 * c] * ctRatio;
        sample[3 * c + 1] = frame[3 * c + 1] * ptRatio;
        sample[3 * c + 2] = frame[3 * c + 2] * powerRatio;
    }
}

PhaseTotals combinePhases(const RawFrame& values) {
    PhaseTotals t;
    t.limited = values;
    double p = 0, q = 0;
    for (int c = 0; c < 3; ++c) {
        const float current = values[3 * c];
        const float voltage = values[3 * c + 1];
        float& power = t.limited[3 * c + 2];
        const double apparent = static_cast<double>(voltage) * current / 1000.0;
        if (!fitsReal(apparent)) {
            t.errorNumber = kErrorOverflow;
            return t;
        }
        const float sc = static_cast<float>(apparent);
        if (std::fabs(sc) < std::fabs(power))
            power = std::fabs(sc) * static_cast<float>(sgn(power));
        const double radicand = static_cast<double>(sc) * sc - static_cast<double>(power) * power;
        if (radicand < 0) {
            t.errorNumber = kErrorInvalidArgument;
            return t;
        }
        p += power;
        q += std::sqrt(radicand) * sgn(current);
    }
    const double s = std::sqrt(p * p + q * q);
    if (!fitsReal(p) || !fitsReal(q) || !fitsReal(s)) {
        t.errorNumber = kErrorOverflow;
        return t;
    }
    t.activePower = p;
    t.reactivePower = q;
    t.apparentPower = s;
    if (q != 0) {
        if (s == 0) {
            t.errorNumber = kErrorDivisionByZero;
            return t;
        }
        t.powerFactor = p * sgn(q) / s;
    }
    return t;
}

namespace {

// One sample's energies of accumulateEnergyBlock, as accumulateEnergy works them out.
void energyOfBlockSample(EnergyBlock& block, std::size_t i, float energySeconds, double shownScale) {
    const double active = energySeconds * (block.activeSums[i] / block.counts[i]) / 3600.0;
    const double reactive = energySeconds * (block.reactiveSums[i] / block.counts[i]) / 3600.0;
    block.fits[i] = fitsReal(active * shownScale) && fitsReal(reactive * shownScale);
    block.active[i] = static_cast<float>(active);
    block.reactive[i] = static_cast<float>(reactive);
}

#define KELN_LANE_KERNEL "acquisition/CombinePhasesLanes.inc"
#define KELN_LANE_NAME combinePhases
#include "base/EveryLaneWidth.inc"
#define KELN_LANE_KERNEL "acquisition/EnergyLanes.inc"
#define KELN_LANE_NAME energies
#include "base/EveryLaneWidth.inc"

} // namespace

void PhaseTotalsBlock::resize(std::size_t count) {
    activePower.resize(count);
    reactivePower.resize(count);
    apparentPower.resize(count);
    powerFactor.resize(count);
    errorNumber.resize(count);
}

void combinePhasesBlock(const RawFrame* values, std::size_t count, PhaseTotalsBlock& totals, int laneCount) {
    totals.resize(count);
    switch (lanes::compiledLaneCount(laneCount)) {
#ifdef KELN_AVX512_LANES
    case 8:
        combinePhasesEightLanes(values, count, totals);
        return;
#endif
#ifdef KELN_AVX_LANES
    case 4:
        combinePhasesFourLanes(values, count, totals);
        return;
#endif
#ifdef KELN_DOUBLE_LANES
    case 2:
        combinePhasesTwoLanes(values, count, totals);
        return;
#endif
    default:
        for (std::size_t i = 0; i < count; ++i)
            totals.set(i, combinePhases(values[i]));
    }
}

void combinePhasesBlock(const RawFrame* values, std::size_t count, PhaseTotalsBlock& totals) {
    combinePhasesBlock(values, count, totals, lanes::laneCount());
}

void CombinePhasePowers(DerivedSample& sample, RawFrame& frameValues) {
    const PhaseTotals t = combinePhases(frameValues);
    if (t.errorNumber)
        return; // recorded samples are shown as far as they can be; nothing is stored for this one
    frameValues = t.limited;
    sample[sample::P] = static_cast<float>(t.activePower);
    sample[sample::Q] = static_cast<float>(t.reactivePower);
    sample[sample::PF] = static_cast<float>(t.powerFactor);
    sample[sample::S] = static_cast<float>(t.apparentPower);
}

bool accumulateEnergy(EnergySums& sums, double activePower, double reactivePower, float energySeconds,
                      double shownScale) {
    sums.activePowerSum += activePower;
    sums.reactivePowerSum += reactivePower;
    sums.powerSampleCount += 1;
    const double active = energySeconds * (sums.activePowerSum / sums.powerSampleCount) / 3600.0;
    const double reactive = energySeconds * (sums.reactivePowerSum / sums.powerSampleCount) / 3600.0;
    if (!fitsReal(active * shownScale) || !fitsReal(reactive * shownScale))
        return false;
    sums.activeEnergy = static_cast<float>(active);
    sums.reactiveEnergy = static_cast<float>(reactive);
    return true;
}

void accumulateEnergyBlock(EnergySums& sums, const PhaseTotalsBlock& totals, const float* energySeconds,
                           std::size_t count, double shownScale, EnergyBlock& block, int laneCount) {
    block.activeSums.resize(count);
    block.reactiveSums.resize(count);
    block.counts.resize(count);
    block.active.resize(count);
    block.reactive.resize(count);
    block.fits.resize(count);
    // The sums one sample after the other, in their order.
    double active = sums.activePowerSum, reactive = sums.reactivePowerSum, n = sums.powerSampleCount;
    for (std::size_t i = 0; i < count; ++i) {
        if (!totals.errorNumber[i]) {
            active += totals.activePower[i];
            reactive += totals.reactivePower[i];
            n += 1;
        }
        block.activeSums[i] = active;
        block.reactiveSums[i] = reactive;
        block.counts[i] = n;
    }
    sums.activePowerSum = active;
    sums.reactivePowerSum = reactive;
    sums.powerSampleCount = n;
    switch (lanes::compiledLaneCount(laneCount)) {
#ifdef KELN_AVX512_LANES
    case 8:
        energiesEightLanes(block, energySeconds, count, shownScale);
        break;
#endif
#ifdef KELN_AVX_LANES
    case 4:
        energiesFourLanes(block, energySeconds, count, shownScale);
        break;
#endif
#ifdef KELN_DOUBLE_LANES
    case 2:
        energiesTwoLanes(block, energySeconds, count, shownScale);
        break;
#endif
    default:
        for (std::size_t i = 0; i < count; ++i)
            energyOfBlockSample(block, i, energySeconds[i], shownScale);
    }
    // Where a sample failed or its energies do not fit, they stay as they were.
    for (std::size_t i = 0; i < count; ++i) {
        if (totals.errorNumber[i]) block.fits[i] = true;
        if (totals.errorNumber[i] || !block.fits[i]) {
            block.active[i] = sums.activeEnergy;
            block.reactive[i] = sums.reactiveEnergy;
        } else {
            sums.activeEnergy = block.active[i];
            sums.reactiveEnergy = block.reactive[i];
        }
    }
}

void resetRunStatistics(RunStatistics& run) {
    run.extremes.reset();
    run.energy.activePowerSum = 0;
    run.energy.reactivePowerSum = 0;
    run.energy.powerSampleCount = 0;
}

LiveFrameOutcome processLiveFrame(RunStatistics& run, float energySeconds, DerivedSample& sample,
                                  RawFrame& frameValues) {
    LiveFrameOutcome outcome;
    std::copy(sample.begin(), sample.begin() + 9, frameValues.begin());
    const PhaseTotals t = combinePhases(frameValues);
    if (t.errorNumber) {
        outcome.errorNumber = t.errorNumber;
        return outcome;
    }
    sample[sample::P] = static_cast<float>(t.activePower);
    sample[sample::Q] = static_cast<float>(t.reactivePower);
    sample[sample::PF] = static_cast<float>(std::fabs(t.powerFactor));
    sample[sample::S] = static_cast<float>(t.apparentPower);

    if (!accumulateEnergy(run.energy, t.activePower, t.reactivePower, energySeconds)) {
        outcome.errorNumber = kErrorOverflow;
        return outcome;
    }
    sample[sample::ActiveEnergy] = std::fabs(run.energy.activeEnergy);
    sample[sample::ReactiveEnergy] = std::fabs(run.energy.reactiveEnergy);
    run.extremes.widen(sample);
    outcome.lagging = t.powerFactor < 0;
    return outcome;
}

std::string receiveErrorMessage(int errorNumber) {
    if (errorNumber == kErrorInvalidArgument)
        return "数据接收超时错误，错误号：" + std::to_string(errorNumber) + "！\r\n请重新接收！";
    return "其它错误，错误号：" + std::to_string(errorNumber) + "！";
}

} // namespace keln

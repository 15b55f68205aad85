#pragma once

#include "base/MotorParameters.h"

#include <cstddef>

namespace keln {

// The motor's total losses at rated load, kW: (100 / rated efficiency - 1) x rated power.
float ratedLossOf(const MotorParameters& motor);

// The operating point of a motor drawing inputPowerKw: the positive load rate of
//   input = no-load power + output + (rated loss - no-load power) x load rate^2,
// then output power and efficiency from it, each rounded to a 32-bit real before the
// next is computed from it. Where the motor data make the model undefined (rated loss
// not above the no-load power, or no positive input) the result is 0, 0, 0: a number
// the curves and extremes can take, where a NaN or an infinity would spoil them.
MotorOperatingPoint motorOperatingPoint(float inputPowerKw, float ratedPowerKw, float noLoadPowerKw,
                                        float ratedLossKw);
// The same for count inputs, several at a time where the processor can (the same bits as
// one by one); laneCount 1, 2, 4 or 8 chooses the width.
void motorOperatingPoints(const float* inputPowerKw, std::size_t count, float ratedPowerKw, float noLoadPowerKw,
                          float ratedLossKw, MotorOperatingPoint* points, int laneCount);

// The motor under test: its nameplate figures and the rated loss the model works with.
struct MotorUnderTest {
    MotorParameters parameters;
    bool valid = false;  // every figure given
    float ratedLoss = 0; // kW, worked out where valid

    // The motor of a recording's header or of the library: valid when every figure is
    // given (none is 0, nor beyond arithmetic), and then its rated loss worked out.
    static MotorUnderTest of(const MotorParameters& parameters) {
        MotorUnderTest m;
        m.take(parameters);
        return m;
    }
    // The same into this motor; where the figures are not all given the rated loss stays
    // as it was.
    void take(const MotorParameters& figures) {
        parameters = figures;
        valid = figures.complete();
        if (valid) ratedLoss = ratedLossOf(figures);
    }
    // Whether the motor runs above no load at this input: only there are its operating
    // point, and the efficiency and load-rate curves, worked out.
    bool runsAt(float inputPowerKw) const { return valid && inputPowerKw > parameters.noLoadPower; }
    MotorOperatingPoint operatingPointAt(float inputPowerKw) const {
        return motorOperatingPoint(inputPowerKw, parameters.ratedPower, parameters.noLoadPower, ratedLoss);
    }
    // operatingPointAt for count inputs, with the widest lanes the processor runs.
    void operatingPointsAt(const float* inputPowerKw, std::size_t count, MotorOperatingPoint* points) const;
};

} // namespace keln

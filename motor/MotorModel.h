#pragma once

#include "base/MotorParameters.h"

namespace keln {

struct AppState;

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

// The same for the current sample's active power and the state's motor, left in
// state.operatingPoint. Callers check motorDataValid and P > noLoadPower first.
void ComputeMotorOperatingPoint(AppState& state);

} // namespace keln

#pragma once

#include "recording/RecordingFile.h"

#include <vector>

namespace keln::test {

// A motor of 7.5 kW, 87 %, 0.4 kW at no load (the first worked example of the
// economic evaluation), and a recording of it whose shares of time are known.
inline const MotorParameters kEconomicMotor{4, 7.5f, 15.4f, 87, 5.0f, 0.4f, 380};
inline constexpr double kEconomicMotorLoadLossKw = (100.0 / 87 - 1) * 7.5 - 0.4; // a

// The input power at which the operating point's model runs the motor at this load rate.
inline float economicInputAt(double loadRate) {
    return static_cast<float>(0.4 + 7.5 * loadRate + kEconomicMotorLoadLossKw * loadRate * loadRate);
}

// Everything on channel 1 at 40 A, 400 V (16 kVA).
inline RawFrame economicFrame(float powerKw) {
    return {40, 400, powerKw, 0, 0, 0, 0, 0, 0};
}

// Ten samples: seven running (one non-economic, two general, three economic, one
// overloaded; none on a zone or bin edge), two below the no-load power (one exactly at
// it) and one generating.
inline const double kEconomicRunningLoadRates[] = {0.32, 0.62, 0.72, 0.88, 0.93, 0.98, 1.12};

inline std::vector<RawFrame> economicSamples() {
    std::vector<RawFrame> samples;
    for (double rate : kEconomicRunningLoadRates)
        samples.push_back(economicFrame(economicInputAt(rate)));
    samples.push_back(economicFrame(0.2f));
    samples.push_back(economicFrame(0.4f));
    samples.push_back(economicFrame(-1.0f));
    return samples;
}

} // namespace keln::test

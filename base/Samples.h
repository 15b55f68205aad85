#pragma once

#include <array>

namespace keln {

// The nine values of one instrument frame, and the layout of one recorded sample:
// I1, U1, P1, I2, U2, P2, I3, U3, P3 (A, V, kW).
using RawFrame = std::array<float, 9>;

// The twelve displayed quantities, in the order the readout, the statistics and the
// recording trailer use.
using DerivedSample = std::array<float, 12>;

namespace sample {
inline constexpr int I1 = 0, U1 = 1, P = 2, I2 = 3, U2 = 4, Q = 5, I3 = 6, U3 = 7, PF = 8, S = 9,
                     ActiveEnergy = 10, ReactiveEnergy = 11;
} // namespace sample

} // namespace keln

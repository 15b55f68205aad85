#pragma once

#include "base/Samples.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace keln {

// 9600 baud, 8N1: ten bit times a byte.
inline constexpr double kLineBytesPerSecond = 960.0;

// The nameplate of the simulated motor.
struct SimulatedMotor {
    float ratedPowerKw = 7.5f;
    float efficiencyPercent = 87.0f;
    float noLoadPowerKw = 0.45f;
    float lineVoltage = 380.0f;
    float powerFactor = 0.85f; // at rated load
};

enum class LoadProfile {
    Constant,   // steady at `load`
    Ramp,       // from no load up to `load` over one period, then steady
    Cyclic,     // swings between 20 % and 100 % of `load` once a period
    Idle,       // uncoupled: input below the no-load power
    Generating, // driven by its load: power flows back (negative)
};

std::optional<LoadProfile> loadProfileFromName(std::string_view name);

// The channel whose current clamp sits on the phase 120° ahead of its voltage lead's
// when the phases are swapped: its current leads its voltage by 120° − φ, so at a
// lagging power factor cos φ near the nameplate's its own power factor cos(120° − φ) is
// close to 0 (0.07 for the default motor) while the other channels keep theirs. (The
// phase 120° behind would give cos(120° + φ) < 0, which reads as a reversed clamp.)
inline constexpr int kSwappedPhaseChannel = 3;

struct SimulationOptions {
    SimulatedMotor motor;
    LoadProfile profile = LoadProfile::Constant;
    float load = 0.75f;        // fraction of the rated output
    double periodSeconds = 60; // of the ramp and of the cycle
    float noise = 0;           // relative standard deviation on every value
    double corruptRate = 0;    // chance of a burst of stray bytes after a frame
    // Wiring faults, for training and for the wiring check. A channel 1 to 3, 0 for none.
    int reversedClamp = 0;     // its current clamp on backwards: current and power change sign
    int missingVoltage = 0;    // its voltage lead not connected: no voltage, no power
    bool swappedPhase = false; // channel kSwappedPhaseChannel's clamp on another phase, see below
    // Its current clamp not closed: its current (and so its power) read at currentScale.
    int scaledClamp = 0;
    float currentScale = 1;
    std::uint64_t seed = 1;
};

// Frames of a motor as the instrument sends them: sync, nine 3-byte reals, three
// further bytes. The same seed gives the same bytes.
class InstrumentSimulator {
public:
    explicit InstrumentSimulator(const SimulationOptions& options);

    // The nine values the instrument measures at a time of the run, with noise.
    RawFrame frameAt(double seconds);
    // Appends the next frame, and possibly stray bytes, to out. The frame's time is
    // its place on a 9600-baud line.
    void appendNextFrame(std::vector<std::uint8_t>& out);
    std::uint64_t framesWritten() const { return m_frames; }

    // The 33 bytes of one frame.
    static void encodeFrame(const RawFrame& frame, std::uint8_t* out);
    // Seconds one frame takes on the line.
    static constexpr double frameSeconds() { return 33 / kLineBytesPerSecond; }

private:
    double loadAt(double seconds) const;
    double gaussian();
    void appendStrayBytes(std::vector<std::uint8_t>& out);

    SimulationOptions m_options;
    std::mt19937_64 m_random;
    std::uint64_t m_frames = 0;
};

} // namespace keln

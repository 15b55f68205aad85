#pragma once

#include "recording/RecordingFile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keln {

// What the two cursors on a cumulative curve measure between their samples.
struct CursorFigures {
    std::uint64_t first = 0; // sample numbers, first <= last
    std::uint64_t last = 0;
    double seconds = 0; // time between the two samples
    // The curve's quantity over samples first..last as the curve draws it: currents,
    // voltages and the power factor as magnitudes, the active power signed, efficiency
    // and load rate only where the motor runs (input above the no-load power of complete
    // motor data), the unbalances where the three channels give them. Nothing when no
    // sample of the span has a value.
    std::optional<double> mean;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::uint64_t valueSamples = 0;
    // Net energy from the first sample to the last: each later sample's powers over one
    // sample interval, as the recording's own energies grow.
    double activeEnergyWh = 0;
    double reactiveEnergyVarh = 0;
};

// The sample a cursor at box x (twips) stands on: the nearest of the curve's points
// k x 6000 / n, kept within 1..n; and the x of sample k.
std::uint64_t sampleAtX(double xTwips, std::uint64_t sampleCount);
double cursorX(std::uint64_t k, std::uint64_t sampleCount);

// Measures between two cursors from the recording file, read in blocks so that a span
// of millions of samples holds memory to one block and can be worked off in slices
// between window events. Sums are kept in double.
class CursorMeasurement {
public:
    CursorMeasurement();
    ~CursorMeasurement();
    CursorMeasurement(const CursorMeasurement&) = delete;
    CursorMeasurement& operator=(const CursorMeasurement&) = delete;

    // Opens the recording for samples a and b (either order) of curve (0..kCurveCount-1). False with
    // a Chinese reason when the file cannot be read or no longer holds both samples.
    bool begin(const std::filesystem::path& path, std::uint64_t a, std::uint64_t b, int curve);
    // Works for about budget; true while samples remain.
    bool step(std::chrono::nanoseconds budget);
    void cancel();

    bool running() const { return m_reader != nullptr; }
    bool done() const { return m_done; }
    const CursorFigures& figures() const { return m_figures; }
    const std::string& error() const { return m_error; }

    // All at once, for callers without a window.
    static std::optional<CursorFigures> measure(const std::filesystem::path& path, std::uint64_t a,
                                                std::uint64_t b, int curve, std::string& error);

    static constexpr std::size_t kBlockSamples = 4096;

private:
    bool fail(std::string message);
    bool readBlock();
    void take(const RawFrame& stored, std::uint64_t k);

    std::unique_ptr<RecordingReader> m_reader;
    std::vector<RawFrame> m_block;
    int m_curve = 0;
    std::uint64_t m_next = 0;
    double m_intervalHours = 0;
    MotorParameters m_motor;
    std::array<bool, 3> m_channels{}; // connected, for the unbalances
    bool m_motorValid = false;
    float m_ratedLoss = 0;
    double m_valueSum = 0;
    CursorFigures m_figures;
    bool m_done = false;
    std::string m_error;
};

// The figures as the window's cursor line shows them, numbers with a point whatever the
// locale and "—" where there is no figure, so no NaN can appear.
std::string cursorFiguresText(const CursorFigures& figures, int curve);

} // namespace keln

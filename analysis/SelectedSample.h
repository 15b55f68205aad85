#pragma once

#include "base/ElapsedTime.h"
#include "base/MotorParameters.h"
#include "base/Samples.h"
#include "curves/CurveGrid.h"
#include "motor/RecordingEvaluation.h"
#include "platform/DrawingSurface.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keln {

struct AppState;

// The sample number a query, the scroll bar or a segment-size entry hands on: the text
// rounded to the nearest whole number (halves to even), text that is not a number taken
// as 1, then limited to 1..sampleCount.
std::uint64_t clampSampleNumber(std::string_view text, std::uint64_t sampleCount);

// The samples around k that a segment of half-width n shows, within 1..sampleCount.
struct SegmentRange {
    std::uint64_t first = 1;
    std::uint64_t last = 1;
    bool operator==(const SegmentRange&) const = default;
};
SegmentRange segmentRange(std::uint64_t k, std::uint64_t n, std::uint64_t sampleCount);

// The x of the j-th sample of a segment (j = 1 for its first): 6000 / (2n) apart, so a
// full segment's last point lies beyond the 6000-twip plot.
double segmentX(std::uint64_t j, std::uint64_t n);

// What the frame of the selected sample shows.
struct SampleDisplay {
    std::array<std::string, 12> values; // Picture1(0..11): active power signed, the rest as magnitudes
    bool lagging = false;               // "L" beside the power factor, else "C"
    std::string inputPower;             // Picture1(15)
    // Picture1(16..18): output power, efficiency, load rate; nothing leaves them as they are.
    std::optional<std::array<std::string, 3>> motorValues;
    // The caption of the motor frame and its colour; nothing leaves them as they are.
    std::optional<std::string> motorCaption;
    Color motorCaptionColor = kBlack;
    std::array<std::string, 4> elapsed; // Picture1(12), (13), (14), (19): hours, minutes, seconds, hundredths
};

SampleDisplay sampleDisplay(const DerivedSample& sample, MotorRunState motorState,
                            const MotorOperatingPoint& point, const ElapsedSplit& elapsed);

// Shows sample k of the current recording with the segment of half-width n around
// it. Reads only the samples it shows; fills the state's current sample, operating point
// and elapsed time as the window's display needs them, redraws the ten segment boxes with
// their grids, curves and the white cross on sample k, and draws the time grid into the
// cumulative boxes again. k must lie within 1..sampleCount of the last load.
struct SelectedSample {
    bool ok = false;
    std::string error; // Chinese, when the recording could not be read
    SampleDisplay display;
    double markerX = 0;
    std::array<float, kCurveCount> markerY{};
};
SelectedSample showSelectedSample(AppState& state, std::uint64_t k, std::uint64_t n,
                                  const CurveBoxes& segment, const CurveBoxes& cumulative);

} // namespace keln

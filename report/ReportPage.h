#pragma once

#include "base/CurveScale.h"
#include "base/Samples.h"
#include "curves/CurveStretch.h"
#include "report/ReportRequest.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keln {

struct AppState;
class DrawingSurface;
class ReportRecording;

// a if a >= b, else b; then c if that is not >= c.
float PickLargestOfThree(float a, float b, float c);
// b if a >= b, else a; then c if that is >= c.
float PickSmallestOfThree(float a, float b, float c);

// The extremes of the phases a clamp was not connected to take those of a connected
// phase, by the measurement method (4 x red + 2 x blue + yellow); both tables alike.
void replaceUnconnectedExtremes(int measurementMethod, DerivedSample& maxima, DerivedSample& minima);

// The time axis of the report page's boxes: the seconds from `start` over `length`
// span the boxes' time width, with grid lines at `times`, `step` apart.
struct ReportTimeAxis {
    double start = 0;
    double length = 1;
    float step = 1;
    std::vector<double> times;
};
ReportTimeAxis wholeRunAxis(float runDuration);
ReportTimeAxis stretchAxis(const CurveStretch& stretch, std::uint64_t sampleCount, float runDuration);

// The stretch the analysis window shows, for the curve page; none for the whole run.
std::optional<ReportStretch> reportStretchOf(const CurveStretch& shown, std::uint64_t sampleCount);
// The stretch of a range of elapsed time and the samples in it (see samplesInRange);
// none when that is the whole run.
std::optional<ReportStretch> reportStretchOf(const ElapsedRange& range, const SampleRange& samples,
                                             std::uint64_t sampleCount, float durationSeconds);

// The dotted time grid and the value grid of one box of the report page, whose
// value axis runs from y = boxTop + 1600 (bottom) to boxTop + 200 (top). Returns the
// box's scale. Horizontal lines are solid at 0, at exactly 1 and, above 1, at whole
// multiples of 50.
CurveScale drawReportCurveScale(float min, float max, DrawingSurface& surface, float boxTop,
                                const ReportTimeAxis& axis);
// The same over the whole run, leaving the time-grid step in timeGridStep.
CurveScale drawReportCurveScale(float min, float max, DrawingSurface& surface, float boxTop,
                                float runDuration, float& timeGridStep);

// The report's six curves: title, the unit printed after it, the unit after the extremes.
struct ReportCurve {
    const char* title;
    const char* unit;
    const char* extremeUnit;
};
inline constexpr int kReportCurveCount = 6;
const ReportCurve& reportCurve(int c);

// The page of operating curves of the recording: six boxes with their grids, scales,
// titles with the largest and smallest values and curves; the time scale; the footer with
// the run's duration, energies, the program's version and the identification block. The
// recording's extremes are the report's own copies: the state's stay as they are. With
// a stretch in the request, the boxes show that stretch on the whole run's scales, a
// line names it, and the extremes, duration and energies are the stretch's.
// False with the reason when the file cannot be read.
bool printReportPage(DrawingSurface& page, ReportRecording& recording, const AppState& state,
                     const ReportRequest& request, std::string& error);

} // namespace keln

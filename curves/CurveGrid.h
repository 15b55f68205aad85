#pragma once

#include "base/CurveScale.h"
#include "curves/CurveTable.h"
#include "platform/DrawingSurface.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace keln {

using CurveBoxes = std::array<DrawingSurface*, kCurveCount>;

// Box coordinates of every curve box (twips): the plot spans x 0..6000 and y 200 (top
// of the scale) to 1600 (bottom).
inline constexpr double kPlotWidth = 6000;
inline constexpr float kScaleTopY = 200;
inline constexpr float kScaleBottomY = 1600;

// Where the curves of a box may draw: between the top and the bottom of its scale (the
// title above stays clear), at any x. It holds whatever size the box takes later.
ClipRect curveClip();

// The time-grid step for a run of durationSeconds: 60^n × 1, 2, 5, 10 or 30 seconds,
// the smallest giving fewer than 15 intervals.
float timeGridStepFor(float durationSeconds);

// The value scale for a curve whose values lie between minimum and maximum (unit left
// empty). At most eight grid values; the top always lies above the maximum. The span
// is measured up to the whole number at or above maximum + roundUp (the window uses
// 0.999, the printed report 0.99). An extreme that is not finite counts as 0; extremes
// no scale of 32-bit reals can step through (a span beyond the largest real, or values
// so large that the step is lost in them) get the unit scale at 0. Only a corrupted
// file holds such values.
CurveScale valueScaleFor(float minimum, float maximum, float roundUp = 0.999f);

// The values of a scale's grid lines from the bottom up, each the one before plus the
// step in 32-bit reals (the places the grid has always had). With snapZero a value
// within a millionth of 0 is taken as 0 and the following go on from it, as the labels
// do. Ends at the top, after kMaxGridLines, or where the step no longer moves the value.
std::vector<float> scaleValues(const CurveScale& scale, bool snapZero = false);
// The times of a time grid, 0 and each further step up to the duration.
std::vector<float> timeGridTimes(float durationSeconds, float step);
// A value label's number: v rounded to the decimals of the step (one for 0.2, none for
// 5), so that a sum drifted in 32-bit reals reads 7, not 6.999999.
float scaleLabelValue(float v, float step);

// The y of value v on a scale from `bottom` over `span` (top - bottom), as it comes out.
inline float scaledY(float v, float bottom, float span) {
    return kScaleBottomY - 1400.0f * (v - bottom) / span;
}
// A value so far beyond the scale that its place overflows (only a damaged recording
// holds one) lies at the largest real on its side: far outside the box, yet a point.
inline float pointY(float y) {
    return std::isinf(y) ? std::copysign(std::numeric_limits<float>::max(), y) : y;
}
// The y of value v on a scale.
inline float valueY(float v, const CurveScale& scale) {
    return pointY(scaledY(v, scale.bottom, scale.top - scale.bottom));
}

// The time grid (solid at 0, dotted elsewhere) into every cumulative box.
void drawTimeGrid(const CurveBoxes& cumulative, float durationSeconds, float step);
// The value grid (solid at 0, dotted elsewhere) across a box.
void drawValueGrid(DrawingSurface& box, const CurveScale& scale);

// The time grid into the cumulative boxes and the value grid of the range into
// box; returns the scale chosen and leaves the time step in timeGridStep.
CurveScale drawCurveScale(const CurveBoxes& cumulative, DrawingSurface& box, float minimum, float maximum,
                  float durationSeconds, float& timeGridStep);

struct ScaleLabel {
    std::string text;
    double place; // Top of a value label, Left of a time label, in its frame (twips)
};

// ShowCurveScaleLabels as texts and places: the unit label, the value labels beside
// both boxes, a time label on every grid line and the unit word of the time labels.
// Time labels are written in the unit that word names (t / 60 in minutes, t / 3600 in
// hours) so that label and word agree.
struct CurveScaleLabels {
    std::string unit;
    std::vector<ScaleLabel> values;
    std::vector<ScaleLabel> times;
    std::string timeUnit;
};
CurveScaleLabels ShowCurveScaleLabels(const CurveScale& scale, float durationSeconds, float timeGridStep);

// "时" from a 3600 s step, "分" from 60 s, else "秒".
const char* timeUnitWord(float timeGridStep);
// The time label of t seconds in the unit of the step's word: its value, and its
// shortest form.
float timeLabelValue(float seconds, float timeGridStep);
std::string timeLabelText(float seconds, float timeGridStep);

// The most grid lines a time grid has (fewer than 15 intervals).
inline constexpr int kMaxTimeLabels = 15;
inline constexpr int kMaxValueLabels = 8;
// The most lines any grid gets, whatever the scale it is handed.
inline constexpr int kMaxGridLines = 64;

} // namespace keln

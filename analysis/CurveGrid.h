#pragma once

#include "analysis/CurveScale.h"
#include "analysis/CurveTable.h"

#include <array>
#include <string>
#include <vector>

namespace keln {

class DrawingSurface;

using CurveBoxes = std::array<DrawingSurface*, kCurveCount>;

// Box coordinates of every curve box (twips): the plot spans x 0..6000 and y 200 (top
// of the scale) to 1600 (bottom).
inline constexpr double kPlotWidth = 6000;
inline constexpr float kScaleTopY = 200;
inline constexpr float kScaleBottomY = 1600;

// The time-grid step for a run of durationSeconds: 60^n × 1, 2, 5, 10 or 30 seconds,
// the smallest giving fewer than 15 intervals.
float timeGridStepFor(float durationSeconds);

// The value scale for a curve whose values lie between minimum and maximum (unit left
// empty). At most eight grid values; the top always lies above the maximum. The span
// is measured up to the whole number at or above maximum + roundUp (the window uses
// 0.999, the printed report 0.99).
CurveScale valueScaleFor(float minimum, float maximum, float roundUp = 0.999f);

// The y of value v on a scale.
float valueY(float v, const CurveScale& scale);

// The time grid (solid at 0, dotted elsewhere) into every cumulative box.
void drawTimeGrid(const CurveBoxes& cumulative, float durationSeconds, float step);
// The value grid (solid at 0, dotted elsewhere) across a box.
void drawValueGrid(DrawingSurface& box, const CurveScale& scale);

// ZBX_DS: the time grid into the cumulative boxes and the value grid of the range into
// box; returns the scale chosen and leaves the time step in timeGridStep.
CurveScale ZBX_DS(const CurveBoxes& cumulative, DrawingSurface& box, float minimum, float maximum,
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

} // namespace keln

#pragma once

namespace keln {

// The quantities of the analysis window, numbered by their curve index: 0..9 the ten
// curves that 曲线选择 steps through and the settings choose from; 10 and 11 the
// supply's voltage and current unbalance, reached from the menu.
inline constexpr int kCurveCount = 12;
inline constexpr int kCycledCurveCount = 10;
inline constexpr int kVoltageUnbalanceCurve = 10;
inline constexpr int kCurrentUnbalanceCurve = 11;
// The unbalance curves' fixed scale, in %: a value above it lies on the box's top.
inline constexpr float kUnbalanceScaleTop = 20;
inline constexpr int kEfficiencyCurve = 8;
inline constexpr int kLoadRateCurve = 9;
inline constexpr int kPowerFactorCurve = 7;

struct CurveInfo {
    int place; // DerivedSample place; -1 for efficiency, load rate and the unbalances (computed)
    const char* unit;
    const char* segmentTitle;
    const char* cumulativeTitle;
    const char* toolTip; // of the cumulative box; the segment box carries its title
};

const CurveInfo& curveInfo(int curve);

// The curves of the motor's efficiency and load rate: they break where the input power is
// at most the no-load power.
inline bool isMotorCurve(int curve) {
    return curve == kEfficiencyCurve || curve == kLoadRateCurve;
}

} // namespace keln

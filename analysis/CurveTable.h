#pragma once

namespace keln {

// The ten quantities of the analysis window, numbered 0..9 by their curve index.
inline constexpr int kCurveCount = 10;
inline constexpr int kEfficiencyCurve = 8;
inline constexpr int kLoadRateCurve = 9;
inline constexpr int kPowerFactorCurve = 7;

struct CurveInfo {
    int place; // DerivedSample place; -1 for efficiency and load rate (the operating point)
    const char* unit;
    const char* segmentTitle;
    const char* cumulativeTitle;
    const char* toolTip; // of the cumulative box; the segment box carries its title
};

const CurveInfo& curveInfo(int curve);

} // namespace keln

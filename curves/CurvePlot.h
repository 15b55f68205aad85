#pragma once

#include "base/MotorParameters.h"
#include "base/Samples.h"
#include "curves/ColumnReducer.h"
#include "curves/CurveGrid.h"
#include "evaluation/LoadedRecording.h"
#include "motor/SupplyQuality.h"

#include <array>
#include <cstdint>

namespace keln {

using CurveYs = std::array<float, kCurveCount>;

// The box y of every curve for one sample: currents and voltages at their magnitude,
// the active power signed, the power factor's magnitude on a fixed full scale of 1,
// efficiency and load rate on a fixed scale of 120, the unbalances (of the connected
// channels: 0 where they cannot be given) on their scale, clamped to it.
CurveYs curveYs(const DerivedSample& sample, const MotorOperatingPoint& point,
                const std::array<CurveScale, kCurveCount>& scales, const std::array<bool, 3>& channels);
// The same with the sample's unbalances (curveUnbalances) already worked out.
CurveYs curveYs(const DerivedSample& sample, const MotorOperatingPoint& point,
                const std::array<CurveScale, kCurveCount>& scales, const std::array<float, 2>& unbalances);

// The same for curve c alone.
float curveY(int c, const DerivedSample& sample, const MotorOperatingPoint& point,
             const std::array<CurveScale, kCurveCount>& scales, const std::array<bool, 3>& channels);

// The box y of an efficiency or load rate (%), on their fixed scale of 120.
inline float percentCurveY(float percent) {
    return kScaleBottomY - 1400.0f * percent / 120.0f;
}

// Efficiency and load-rate segments are drawn only toward a sample whose input power is
// above the no-load power of valid motor data (MotorUnderTest::runsAt).

// PlotCumulativeSample over a whole recording: sample k of n at x = k × 6000 / n, red
// lines between consecutive samples, reduced per pixel column.
class CumulativePlotter {
public:
    explicit CumulativePlotter(const CurveBoxes& boxes);
    // A new drawing run of sampleCount samples: no previous point.
    void reset(std::uint64_t sampleCount);
    void plot(std::uint64_t k, const CurveYs& ys, bool motorCurves);
    // Puts what has been plotted so far onto the boxes.
    void flush();

private:
    std::array<ColumnReducer, kCurveCount> m_curves;
    bool m_sameColumns = true; // every box has the same pixel width
    std::uint64_t m_sampleCount = 1;
    bool m_hasPrevious = false;
};

// The header line of each cumulative box: the curve's maximum and minimum over the
// loaded recording.
void printCurveHeaders(const CurveBoxes& cumulative, const LoadedRecording& loaded);
// The same header in one box, curve c's, with these extremes.
void printCurveExtremes(DrawingSurface& box, int c, const SampleExtremes& recorded, const DerivedExtremes& derived);

} // namespace keln

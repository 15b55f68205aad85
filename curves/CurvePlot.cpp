#include "curves/CurvePlot.h"

#include "base/NumberText.h"
#include "motor/SupplyQuality.h"

#include <algorithm>
#include <cmath>

namespace keln {

namespace {
float unbalanceY(float unbalance, const CurveScale& scale) {
    return valueY(std::min(std::max(unbalance, scale.bottom), scale.top), scale);
}
} // namespace

float curveY(int c, const DerivedSample& sample, const MotorOperatingPoint& point,
             const std::array<CurveScale, kCurveCount>& scales, const std::array<bool, 3>& channels) {
    if (c < 6) return valueY(std::fabs(sample[curveInfo(c).place]), scales[c]);
    if (c == 6) return valueY(sample[sample::P], scales[6]);
    if (c == kPowerFactorCurve) return kScaleBottomY - 1400.0f * std::fabs(sample[sample::PF]);
    if (c == kEfficiencyCurve) return percentCurveY(point.efficiency);
    if (c == kLoadRateCurve) return percentCurveY(point.loadRate);
    return unbalanceY(curveUnbalances(sample, channels)[c - kVoltageUnbalanceCurve], scales[c]);
}

CurveYs curveYs(const DerivedSample& sample, const MotorOperatingPoint& point,
                const std::array<CurveScale, kCurveCount>& scales, const std::array<bool, 3>& channels) {
    return curveYs(sample, point, scales, curveUnbalances(sample, channels));
}

CurveYs curveYs(const DerivedSample& sample, const MotorOperatingPoint& point,
                const std::array<CurveScale, kCurveCount>& scales, const std::array<float, 2>& unbalances) {
    // The expressions of curveY, in a row: the load takes every curve of every sample.
    // The curves on a value scale go lane by lane through valueY's two steps, so that the
    // compiler takes several at once.
    static const std::array<int, 6> places = [] {
        std::array<int, 6> p{};
        for (int c = 0; c < 6; ++c)
            p[c] = curveInfo(c).place;
        return p;
    }();
    constexpr int kLanes = 8; // the six magnitudes, the active power and a spare
    float v[kLanes], bottom[kLanes], span[kLanes], y[kLanes];
    for (int c = 0; c < 6; ++c)
        v[c] = std::fabs(sample[places[c]]);
    v[6] = sample[sample::P];
    v[7] = 0;
    for (int c = 0; c < 7; ++c) {
        bottom[c] = scales[c].bottom;
        span[c] = scales[c].top - scales[c].bottom;
    }
    bottom[7] = 0;
    span[7] = 1;
    for (int c = 0; c < kLanes; ++c)
        y[c] = scaledY(v[c], bottom[c], span[c]);
    CurveYs ys{};
    for (int c = 0; c < 7; ++c)
        ys[c] = pointY(y[c]);
    ys[kPowerFactorCurve] = kScaleBottomY - 1400.0f * std::fabs(sample[sample::PF]);
    ys[kEfficiencyCurve] = percentCurveY(point.efficiency);
    ys[kLoadRateCurve] = percentCurveY(point.loadRate);
    for (int u = 0; u < 2; ++u)
        ys[kVoltageUnbalanceCurve + u] = unbalanceY(unbalances[u], scales[kVoltageUnbalanceCurve + u]);
    return ys;
}

CumulativePlotter::CumulativePlotter(const CurveBoxes& boxes) {
    for (int c = 0; c < kCurveCount; ++c) {
        m_curves[c] = ColumnReducer(boxes[c], kRed, curveClip());
        m_sameColumns = m_sameColumns && m_curves[c].pixelWidth() == m_curves[0].pixelWidth();
    }
}

void CumulativePlotter::reset(std::uint64_t sampleCount) {
    m_sampleCount = sampleCount == 0 ? 1 : sampleCount;
    m_hasPrevious = false;
    for (ColumnReducer& curve : m_curves)
        curve.reset();
}

void CumulativePlotter::plot(std::uint64_t k, const CurveYs& ys, bool motorCurves) {
    // The place from the sample's number: adding 6000 / N up drifts over many samples.
    const double x = kPlotWidth * static_cast<double>(k) / static_cast<double>(m_sampleCount);
    // The boxes are alike: the sample's pixel column is worked out once for all curves.
    std::int64_t column = m_curves[0].columnOf(x);
    for (int c = 0; c < kCurveCount; ++c) {
        const bool connect = m_hasPrevious && (c < kEfficiencyCurve || c > kLoadRateCurve || motorCurves);
        if (!m_sameColumns) column = m_curves[c].columnOf(x);
        m_curves[c].add(x, column, ys[c], connect);
    }
    m_hasPrevious = true;
}

void CumulativePlotter::flush() {
    for (ColumnReducer& curve : m_curves)
        curve.flush();
}

void printCurveHeaders(const CurveBoxes& cumulative, const LoadedRecording& loaded) {
    for (int c = 0; c < kCurveCount; ++c)
        printCurveExtremes(*cumulative[c], c, loaded.recorded, loaded.derived);
}

void printCurveExtremes(DrawingSurface& box, int c, const SampleExtremes& recorded,
                        const DerivedExtremes& derived) {
    float maximum = 0, minimum = 0;
    if (c == kEfficiencyCurve) {
        maximum = derived.efficiencyMax;
        minimum = derived.efficiencyMin;
    } else if (c == kLoadRateCurve) {
        maximum = derived.loadRateMax;
        minimum = derived.loadRateMin;
    } else if (c >= kVoltageUnbalanceCurve) {
        maximum = derived.unbalanceMax[c - kVoltageUnbalanceCurve];
        minimum = derived.unbalanceMin[c - kVoltageUnbalanceCurve];
    } else {
        maximum = recorded.maxima[curveInfo(c).place];
        minimum = recorded.minima[curveInfo(c).place];
    }
    const char* unit = curveInfo(c).unit;
    box.setPosition(0, 0);
    if (c >= kVoltageUnbalanceCurve) {
        // An unbalance in per cent, to the thousandth its figures carry ("0.004 %").
        box.print({"    最大值", " " + formatFixed(maximum, 3), unit, PrintItem::column(40), "最小值",
                   " " + formatFixed(minimum, 3), unit});
        return;
    }
    box.print({"    最大值", maximum, unit, PrintItem::column(40), "最小值", minimum, unit});
}

} // namespace keln

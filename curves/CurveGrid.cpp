#include "curves/CurveGrid.h"

#include "base/NumberText.h"
#include "platform/DrawingSurface.h"

#include <cmath>
#include <limits>

namespace keln {

namespace {
// Each quotient is a 32-bit real before it is compared.
bool below(float value, float divisor, float limit) {
    const float quotient = value / divisor;
    return quotient < limit;
}
} // namespace

ClipRect curveClip() {
    return {std::numeric_limits<double>::lowest(), kScaleTopY, std::numeric_limits<double>::max(),
            kScaleBottomY};
}

float timeGridStepFor(float durationSeconds) {
    if (!(durationSeconds > 0) || !std::isfinite(durationSeconds)) return 1;
    float t = durationSeconds;
    float power = 1; // 60^n
    for (;;) {
        for (float c : {1.0f, 2.0f, 5.0f, 10.0f, 30.0f})
            if (below(t, c, 15)) return power * c;
        t = t / 60.0f;
        power *= 60.0f;
    }
}

namespace {
// The scale every grid loop can step through to its top in a few lines.
bool steppable(const CurveScale& s) {
    if (!std::isfinite(s.bottom) || !std::isfinite(s.top) || !(s.step > 0) || !std::isfinite(s.step))
        return false;
    const float span = s.top - s.bottom;
    // The grid's places are 1400 twips times a share of the span, in 32-bit reals.
    if (!(span > 0) || !std::isfinite(span * 1400.0f)) return false;
    if (!(s.bottom + s.step > s.bottom) || !(s.top - s.step < s.top)) return false;
    return span / s.step <= static_cast<float>(kMaxGridLines - 2);
}

CurveScale unitScaleAtZero() {
    CurveScale scale;
    scale.bottom = 0;
    scale.top = 1.00001f;
    scale.step = 0.2f;
    return scale;
}
} // namespace

CurveScale valueScaleFor(float minimum, float maximum, float roundUp) {
    // A value beyond arithmetic (only a corrupted file holds one) counts as 0.
    if (!std::isfinite(minimum)) minimum = 0;
    if (!std::isfinite(maximum)) maximum = 0;
    CurveScale scale;
    const float hi = std::floor(static_cast<float>(maximum + roundUp));
    const float lo = std::floor(minimum);
    float span = hi - lo;
    if (!std::isfinite(span)) return unitScaleAtZero();
    if (span > 1) {
        float power = 1; // 10^e
        float base = 0;
        // A finite span has fewer than 40 decades.
        for (int decade = 0; base == 0 && decade < 40; ++decade) {
            for (float b : {1.0f, 2.0f, 5.0f, 10.0f}) {
                if (below(span, b, 6)) {
                    base = b;
                    break;
                }
            }
            if (base == 0) {
                span = span / 10.0f;
                power *= 10.0f;
            }
        }
        const float step = power * base;
        scale.step = step;
        scale.top = step + step * std::floor(maximum / step);
        scale.bottom = step * std::floor(minimum / step);
    } else {
        scale.bottom = lo;
        scale.top = lo + 1.00001f;
        scale.step = 0.2f;
    }
    return steppable(scale) ? scale : unitScaleAtZero();
}

std::vector<float> scaleValues(const CurveScale& scale, bool snapZero) {
    std::vector<float> values;
    if (!(scale.step > 0)) return values;
    for (float v = scale.bottom; v <= scale.top && values.size() < kMaxGridLines; v += scale.step) {
        if (snapZero && v > -0.000001f && v < 0.000001f) v = 0;
        if (!values.empty() && !(v > values.back())) break;
        values.push_back(v);
    }
    return values;
}

std::vector<float> timeGridTimes(float durationSeconds, float step) {
    std::vector<float> times;
    if (!(step > 0)) return times;
    for (float t = 0; t <= durationSeconds && times.size() < kMaxGridLines; t += step) {
        if (!times.empty() && !(t > times.back())) break;
        times.push_back(t);
    }
    return times;
}

float scaleLabelValue(float v, float step) {
    int decimals = 0;
    double scaled = std::fabs(static_cast<double>(step));
    while (decimals < 6 && std::fabs(scaled - std::nearbyint(scaled)) > 1e-4 * scaled) {
        scaled *= 10;
        ++decimals;
    }
    const double unit = std::pow(10.0, decimals);
    const double rounded = std::nearbyint(static_cast<double>(v) * unit) / unit;
    return std::isfinite(rounded) ? static_cast<float>(rounded) : v;
}

void drawTimeGrid(const CurveBoxes& cumulative, float durationSeconds, float step) {
    for (float t : timeGridTimes(durationSeconds, step)) {
        const double x = kPlotWidth / durationSeconds * t;
        for (DrawingSurface* box : cumulative) {
            box->setPenStyle(t == 0 ? PenStyle::Solid : PenStyle::Dotted);
            box->line(x, kScaleTopY, x, kScaleBottomY);
            box->setPenStyle(PenStyle::Solid);
        }
    }
}

void drawValueGrid(DrawingSurface& box, const CurveScale& scale) {
    for (float v : scaleValues(scale)) {
        box.setPenStyle(v == 0 ? PenStyle::Solid : PenStyle::Dotted);
        const float y = valueY(v, scale);
        box.line(0, y, 8900, y);
    }
    box.setPenStyle(PenStyle::Solid);
}

CurveScale drawCurveScale(const CurveBoxes& cumulative, DrawingSurface& box, float minimum, float maximum,
                  float durationSeconds, float& timeGridStep) {
    timeGridStep = timeGridStepFor(durationSeconds);
    drawTimeGrid(cumulative, durationSeconds, timeGridStep);
    const CurveScale scale = valueScaleFor(minimum, maximum);
    drawValueGrid(box, scale);
    return scale;
}

const char* timeUnitWord(float timeGridStep) {
    if (timeGridStep >= 3600) return "时";
    if (timeGridStep >= 60) return "分";
    return "秒";
}

float timeLabelValue(float seconds, float timeGridStep) {
    const float unit = timeGridStep >= 3600 ? 3600.0f : timeGridStep >= 60 ? 60.0f : 1.0f;
    return seconds / unit;
}

std::string timeLabelText(float seconds, float timeGridStep) {
    return formatShortest(timeLabelValue(seconds, timeGridStep));
}

CurveScaleLabels ShowCurveScaleLabels(const CurveScale& scale, float durationSeconds, float timeGridStep) {
    CurveScaleLabels labels;
    labels.unit = scale.unit;
    for (float v : scaleValues(scale, true)) {
        if (labels.values.size() == kMaxValueLabels) break;
        labels.values.push_back({formatShortest(scaleLabelValue(v, scale.step)), valueY(v, scale) + 430.0});
    }
    if (durationSeconds > 0) {
        for (float t : timeGridTimes(durationSeconds, timeGridStep)) {
            if (labels.times.size() == kMaxTimeLabels) break;
            labels.times.push_back(
                {timeLabelText(t, timeGridStep), kPlotWidth / durationSeconds * t + 400.0});
        }
    }
    labels.timeUnit = timeUnitWord(timeGridStep);
    return labels;
}

} // namespace keln

#include "analysis/CurveGrid.h"

#include "app/NumberText.h"
#include "platform/DrawingSurface.h"

#include <cmath>

namespace keln {

namespace {
// Each quotient is a 32-bit real before it is compared.
bool below(float value, float divisor, float limit) {
    const float quotient = value / divisor;
    return quotient < limit;
}
} // namespace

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

CurveScale valueScaleFor(float minimum, float maximum, float roundUp) {
    // Values beyond arithmetic (only a corrupted file holds them) get the unit scale at 0.
    if (!std::isfinite(minimum)) minimum = 0;
    if (!std::isfinite(maximum)) maximum = 0;
    CurveScale scale;
    const float hi = std::floor(static_cast<float>(maximum + roundUp));
    const float lo = std::floor(minimum);
    float span = hi - lo;
    if (span > 1) {
        float power = 1; // 10^e
        float base = 0;
        while (base == 0) {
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
    return scale;
}

float valueY(float v, const CurveScale& scale) {
    return kScaleBottomY - 1400.0f * (v - scale.bottom) / (scale.top - scale.bottom);
}

void drawTimeGrid(const CurveBoxes& cumulative, float durationSeconds, float step) {
    for (float t = 0; t <= durationSeconds; t += step) {
        const double x = kPlotWidth / durationSeconds * t;
        for (DrawingSurface* box : cumulative) {
            box->setPenStyle(t == 0 ? PenStyle::Solid : PenStyle::Dotted);
            box->line(x, kScaleTopY, x, kScaleBottomY);
            box->setPenStyle(PenStyle::Solid);
        }
    }
}

void drawValueGrid(DrawingSurface& box, const CurveScale& scale) {
    for (float v = scale.bottom; v <= scale.top; v += scale.step) {
        box.setPenStyle(v == 0 ? PenStyle::Solid : PenStyle::Dotted);
        const float y = valueY(v, scale);
        box.line(0, y, 8900, y);
    }
    box.setPenStyle(PenStyle::Solid);
}

CurveScale ZBX_DS(const CurveBoxes& cumulative, DrawingSurface& box, float minimum, float maximum,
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
    if (scale.step > 0) {
        for (float v = scale.bottom; v <= scale.top && labels.values.size() < kMaxValueLabels;
             v += scale.step) {
            if (v > -0.000001f && v < 0.000001f) v = 0; // the following values go on from an exact 0
            labels.values.push_back({formatShortest(v), valueY(v, scale) + 430.0});
        }
    }
    if (durationSeconds > 0 && timeGridStep > 0) {
        for (float t = 0; t <= durationSeconds && labels.times.size() < kMaxTimeLabels; t += timeGridStep)
            labels.times.push_back(
                {timeLabelText(t, timeGridStep), kPlotWidth / durationSeconds * t + 400.0});
    }
    labels.timeUnit = timeUnitWord(timeGridStep);
    return labels;
}

} // namespace keln

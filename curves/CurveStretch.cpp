#include "curves/CurveStretch.h"

#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keln {

double minimumStretchSamples(std::uint64_t sampleCount) {
    return std::min<double>(4, static_cast<double>(std::max<std::uint64_t>(sampleCount, 1)));
}

CurveStretch wholeRun(std::uint64_t sampleCount) {
    return {0, static_cast<double>(std::max<std::uint64_t>(sampleCount, 1))};
}

bool isWholeRun(const CurveStretch& stretch, std::uint64_t sampleCount) {
    return stretch == wholeRun(sampleCount);
}

CurveStretch clampStretch(CurveStretch s, std::uint64_t sampleCount) {
    const CurveStretch whole = wholeRun(sampleCount);
    if (!std::isfinite(s.from) || !std::isfinite(s.to)) return whole;
    if (s.to < s.from) std::swap(s.from, s.to);
    const double shortest = minimumStretchSamples(sampleCount);
    double length = std::clamp(s.to - s.from, shortest, whole.to);
    if (length >= whole.to) return whole;
    // Grown about its middle to the shortest, then moved back inside the run.
    double from = (s.from + s.to) / 2 - length / 2;
    from = std::clamp(from, 0.0, whole.to - length);
    return {from, from + length};
}

double stretchX(const CurveStretch& s, double u) {
    return kPlotWidth * (u - s.from) / (s.to - s.from);
}

double stretchU(const CurveStretch& s, double xTwips) {
    return s.from + xTwips * (s.to - s.from) / kPlotWidth;
}

CurveStretch zoomStretch(const CurveStretch& s, double factor, double xTwips, std::uint64_t sampleCount) {
    if (!(factor > 0) || !std::isfinite(factor)) return s;
    const double u = std::clamp(stretchU(s, xTwips), s.from, s.to);
    const double length = std::max((s.to - s.from) * factor, minimumStretchSamples(sampleCount));
    const double share = (u - s.from) / (s.to - s.from);
    const double from = u - share * length;
    return clampStretch({from, from + length}, sampleCount);
}

CurveStretch panStretch(const CurveStretch& s, double share, std::uint64_t sampleCount) {
    const double move = (s.to - s.from) * share;
    const double end = wholeRun(sampleCount).to;
    const double from = std::clamp(s.from + move, 0.0, std::max(0.0, end - (s.to - s.from)));
    return clampStretch({from, from + (s.to - s.from)}, sampleCount);
}

CurveStretch stretchBetweenX(const CurveStretch& s, double x1, double x2, std::uint64_t sampleCount) {
    const double u1 = std::clamp(stretchU(s, std::min(x1, x2)), s.from, s.to);
    const double u2 = std::clamp(stretchU(s, std::max(x1, x2)), s.from, s.to);
    return clampStretch({u1, u2}, sampleCount);
}

CurveStretch stretchOfSamples(std::uint64_t a, std::uint64_t b, std::uint64_t sampleCount) {
    if (a > b) std::swap(a, b);
    return clampStretch({static_cast<double>(a), static_cast<double>(b)}, sampleCount);
}

std::pair<std::uint64_t, std::uint64_t> stretchSamples(const CurveStretch& s, std::uint64_t sampleCount) {
    const double n = static_cast<double>(sampleCount);
    const double first = std::clamp(std::floor(s.from), 1.0, std::max(1.0, n));
    const double last = std::clamp(std::ceil(s.to), first, std::max(1.0, n));
    return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last)};
}

SampleRange samplesInside(const CurveStretch& s, std::uint64_t sampleCount) {
    const double n = static_cast<double>(std::max<std::uint64_t>(sampleCount, 1));
    const double first = std::clamp(std::ceil(s.from), 1.0, n);
    const double last = std::clamp(std::floor(s.to), first, n);
    return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last)};
}

CurveStretch stretchOfElapsed(double fromSeconds, double toSeconds, std::uint64_t sampleCount,
                              float durationSeconds) {
    if (!(durationSeconds > 0)) return wholeRun(sampleCount);
    const double perSecond = static_cast<double>(sampleCount) / static_cast<double>(durationSeconds);
    const double end = wholeRun(sampleCount).to;
    return clampStretch(
        {std::clamp(fromSeconds * perSecond, 0.0, end), std::clamp(toSeconds * perSecond, 0.0, end)},
        sampleCount);
}

std::uint64_t sampleAtStretchX(const CurveStretch& s, double xTwips, std::uint64_t sampleCount) {
    if (sampleCount == 0) return 1;
    const double k = std::nearbyint(stretchU(s, xTwips));
    if (!(k >= 1)) return 1; // also a NaN
    if (k >= static_cast<double>(sampleCount)) return sampleCount;
    return static_cast<std::uint64_t>(k);
}

StretchTimeGrid stretchTimeGrid(const CurveStretch& s, std::uint64_t sampleCount, float durationSeconds) {
    StretchTimeGrid grid;
    if (sampleCount == 0 || !(durationSeconds > 0)) return grid;
    const double interval = static_cast<double>(durationSeconds) / static_cast<double>(sampleCount);
    const double t0 = s.from * interval, t1 = s.to * interval;
    grid.step = timeGridStepFor(static_cast<float>(t1 - t0));
    const double step = grid.step;
    // Multiples of the step from the number of the first, not by adding steps up.
    for (double i = std::ceil(t0 / step - 1e-9); grid.seconds.size() < kMaxTimeLabels; ++i) {
        const double t = i * step;
        if (t > t1 * (1 + 1e-12)) break;
        grid.seconds.push_back(t);
    }
    return grid;
}

CurveScaleLabels stretchScaleLabels(const CurveScale& scale, const CurveStretch& s, std::uint64_t sampleCount,
                                    float durationSeconds) {
    CurveScaleLabels labels = ShowCurveScaleLabels(scale, 0, 1);
    const StretchTimeGrid grid = stretchTimeGrid(s, sampleCount, durationSeconds);
    const double interval = static_cast<double>(durationSeconds) / static_cast<double>(sampleCount);
    for (double t : grid.seconds)
        labels.times.push_back(
            {timeLabelText(static_cast<float>(t), grid.step), stretchX(s, t / interval) + 400.0});
    labels.timeUnit = timeUnitWord(grid.step);
    return labels;
}

void drawStretchTimeGrid(DrawingSurface& box, const CurveStretch& s, const StretchTimeGrid& grid,
                         std::uint64_t sampleCount, float durationSeconds) {
    const double interval = static_cast<double>(durationSeconds) / static_cast<double>(sampleCount);
    for (double t : grid.seconds) {
        const double x = stretchX(s, t / interval);
        box.setPenStyle(t == 0 ? PenStyle::Solid : PenStyle::Dotted);
        box.line(x, kScaleTopY, x, kScaleBottomY);
        box.setPenStyle(PenStyle::Solid);
    }
}

std::string elapsedText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const auto tenths = static_cast<std::uint64_t>(std::llround(seconds * 10));
    const std::uint64_t h = tenths / 36000, m = tenths / 600 % 60, sec = tenths / 10 % 60, d = tenths % 10;
    auto two = [](std::uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(h) + ":" + two(m) + ":" + two(sec) + "." + std::to_string(d);
}

std::string stretchText(const CurveStretch& s, std::uint64_t sampleCount, float durationSeconds) {
    const double interval =
        sampleCount == 0 ? 0 : static_cast<double>(durationSeconds) / static_cast<double>(sampleCount);
    const std::string span = "显示 " + elapsedText(s.from * interval) + " 至 " + elapsedText(s.to * interval);
    if (isWholeRun(s, sampleCount)) return span + "（全程）";
    const double share = (s.to - s.from) / static_cast<double>(std::max<std::uint64_t>(sampleCount, 1)) * 100;
    return span + "（时长 " + elapsedText((s.to - s.from) * interval) + "，全程的 " +
           formatShortest(static_cast<float>(std::round(share * 10) / 10)) + "%）";
}

} // namespace keln

/*
 * Draws the motor's economic-evaluation picture into a rectangle of a DrawingSurface.
 * drawEconomicChart saves the surface settings, picks a font size and lays out a ChartFrame.
 * Without the motor's figures it draws only the reason. Otherwise it derives an EfficiencyScale
 * and paints the zones, the efficiency grid and curve, the running-time bars, the marks, the axes
 * and the legend, in that order, so later parts lie on top. Every helper maps load rates to x
 * through ChartFrame::xOf, so both plots share one load-rate axis from 0 to 1.2.
 */
#include "curves/EconomicChart.h"

#include "base/NumberText.h"
#include "curves/ChartText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace keln {

namespace {

// Packs red into the low byte, then green, then blue.
constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// The right end of the load-rate axis; load rates beyond it are not plotted.
constexpr double kLargestLoadRate = 1.2;
constexpr Color kCurveColor = rgb(0, 0, 170);
constexpr Color kBarColor = rgb(70, 110, 180);
constexpr Color kEconomicMark = rgb(0, 110, 0);
constexpr Color kMeanMark = rgb(200, 0, 0);
constexpr Color kAxisColor = rgb(90, 90, 90);

struct Band {
    LoadZone zone;
    double from, to; // load rates
};

std::array<Band, kLoadZoneCount> bandsOf(const MotorEconomics& m) {
    // The bands lie in order along the axis. A band whose edges come out equal or reversed is
    // skipped by both drawers that use them.
    return {{{LoadZone::NonEconomic, 0, m.generalLowerLoadRate},
             {LoadZone::General, m.generalLowerLoadRate, m.economicLowerLoadRate},
             {LoadZone::Economic, m.economicLowerLoadRate, 1},
             {LoadZone::Overload, 1, kLargestLoadRate}}};
}

// Where the parts of the picture lie (twips). Rows from the top: title, curve, title,
// bars, load-rate labels, axis name, legend.
struct ChartFrame {
    double left, top, right, bottom;
    double line; // the chart's line height
    double axisLeft, axisRight, plotWidth;
    double upperTop, upperBottom; // the efficiency curve's plot
    double lowerTop, lowerBottom; // the running-time bars' plot

    ChartFrame(ChartText& text, double left_, double top_, double width, double height)
        : left(left_), top(top_), right(left_ + width), bottom(top_ + height), line(text.lineHeight()) {
        axisLeft = left + text.width("100.0") + line * 0.6;
        axisRight = right - line * 0.9;
        plotWidth = axisRight - axisLeft;
        upperTop = top + line * 1.2;
        // The fixed rows take 6.6 lines: 1.2 above the curve's plot, 1.4 between the plots for the
        // bars' title, and 4.0 below for the load-rate labels, axis name and legend. The rest
        // splits 62 to 38 between the two plots.
        const double rest = height - line * 6.6;
        upperBottom = upperTop + rest * 0.62;
        lowerTop = upperBottom + line * 1.4;
        lowerBottom = lowerTop + rest * 0.38;
    }
    // Beta 0 maps to axisLeft and 1.2 to axisRight, so beta 0.6 lands in the middle.
    double xOf(double beta) const { return axisLeft + plotWidth * beta / kLargestLoadRate; }
};

// The efficiency scale: from a little below the general zone's edge up to the best
// comprehensive efficiency, with a free strip at the top for the zone names.
// eta_c is highest at beta_JJ and falls away on both sides.
struct EfficiencyScale {
    double lowest, step, best; // %
    double curveTop, foot;     // twips

    EfficiencyScale(const MotorEconomics& m, const ChartFrame& f) {
        // The best efficiency is taken at beta_JJ, or at 1.2 when beta_JJ lies beyond the axis.
        best = m.comprehensiveEfficiencyAt(std::min(m.comprehensiveEconomicLoadRate, kLargestLoadRate)) * 100;
        const double edge = m.comprehensiveEfficiencyAt(m.generalLowerLoadRate) * 100;
        // The spread is at least 1, so a flat curve still gets a usable scale. The scale reaches
        // 2.5 spreads below the best, rounded down to a step and never below 0. For example, a
        // best of 92 and an edge of 88 give a spread of 4 and a target of 82; with a step of 2.5,
        // the foot would be 80.
        const double spread = std::max(best - edge, 1.0);
        step = niceStep(spread * 2.5, 4);
        lowest = std::max(0.0, std::floor((best - spread * 2.5) / step) * step);
        // curveTop sits 1.6 lines below the plot's top, leaving room for the zone names drawn
        // there.
        curveTop = f.upperTop + f.line * 1.6;
        foot = f.upperBottom;
    }
    // The lowest value maps to the foot and the best to curveTop, linearly between them.
    double yOf(double pct) const { return foot - (foot - curveTop) * (pct - lowest) / (best - lowest); }
};

// The surface's font and pen as the caller set them, given back at the end.
class SurfaceSettings {
public:
    explicit SurfaceSettings(DrawingSurface& s)
        : m_s(s), m_font(s.fontSize()), m_pen(s.penWidth()), m_style(s.penStyle()), m_color(s.foreColor()) {}
    // The destructor restores all four settings, so the early return in drawEconomicChart also
    // leaves the surface as the caller set it.
    ~SurfaceSettings() {
        m_s.setFontSize(m_font);
        m_s.setPenWidth(m_pen);
        m_s.setPenStyle(m_style);
        m_s.setForeColor(m_color);
    }

private:
    DrawingSurface& m_s;
    double m_font;
    int m_pen;
    PenStyle m_style;
    Color m_color;
};

void drawReasonInstead(DrawingSurface& s, ChartText& text, const ChartFrame& f, const std::string& why) {
    const double width = f.right - f.left;
    const double middle = (f.top + f.bottom) / 2;
    s.setPenWidth(1);
    // The reason fills the chart's whole area inside a frame: the headline sits 1.5 lines above
    // the middle, and the reason itself is in the mean mark's red.
    s.rectangle(f.left, f.top, f.right, f.bottom, kAxisColor);
    text.put("无法绘制综合效率曲线", f.left + width / 2, middle - f.line * 1.5, width - 2 * f.line, 0.5);
    text.put(why, f.left + width / 2, middle, width - 2 * f.line, 0.5, kMeanMark);
}

// The zones behind both plots.
void drawZones(DrawingSurface& s, const ChartFrame& f, const MotorEconomics& m) {
    for (const Band& band : bandsOf(m)) {
        if (band.to <= band.from) continue;
        for (const auto& [y1, y2] :
             {std::pair(f.upperTop, f.upperBottom), std::pair(f.lowerTop, f.lowerBottom)})
            s.fill(f.xOf(band.from), y1, f.xOf(band.to), y2, loadZoneColor(band.zone));
    }
}

// The efficiency grid with its labels, the plot's title and the zones' names.
void drawEfficiencyGrid(DrawingSurface& s, ChartText& text, const ChartFrame& f, const EfficiencyScale& e,
                        const MotorEconomics& m) {
    s.setPenWidth(1);
    s.setPenStyle(PenStyle::Dotted);
    // The 1e-9 allowance keeps the last line when the summed steps reach the best value with a
    // rounding error. The best value itself gets a line only if it falls on a step.
    for (double pct = e.lowest; pct <= e.best + 1e-9; pct += e.step) {
        s.line(f.axisLeft, e.yOf(pct), f.axisRight, e.yOf(pct), kAxisColor);
        // Labels gain one decimal only when the step is below 1.
        text.put(formatFixed(pct, e.step < 1 ? 1 : 0), f.axisLeft - f.line * 0.3, e.yOf(pct) - f.line / 2,
                 f.axisLeft - f.left, 1);
    }
    s.setPenStyle(PenStyle::Solid);
    text.put("综合效率 ηc（%）", f.axisLeft, f.top, f.plotWidth);
    for (const Band& band : bandsOf(m))
        if (band.to > band.from)
            text.put(loadZoneName(band.zone), (f.xOf(band.from) + f.xOf(band.to)) / 2,
                     f.upperTop + f.line * 0.2, f.xOf(band.to) - f.xOf(band.from) - f.line * 0.2, 0.5);
}

// The curve, a point per device column; below the scale it is not drawn, and it enters
// the plot where it crosses the scale's foot.
void drawEfficiencyCurve(DrawingSurface& s, const ChartFrame& f, const EfficiencyScale& e,
                         const MotorEconomics& m) {
    s.setPenWidth(2);
    // One point per device pixel across the plot, but never fewer than 50.
    const int steps = std::max(50, static_cast<int>(f.plotWidth / s.pixelWidth()));
    double previousBeta = 0, previousPct = 0;
    // Starting at i = 1 skips beta 0. The first point only sets the previous values, so drawing
    // begins at i = 2.
    for (int i = 1; i <= steps; ++i) {
        const double beta = kLargestLoadRate * i / steps;
        const double pct = m.comprehensiveEfficiencyAt(beta) * 100;
        if (pct >= e.lowest && i > 1) {
            double fromBeta = previousBeta, fromPct = previousPct;
            // A segment rising through the foot starts at the interpolated crossing: previous 78
            // %, current 82 % and a foot of 80 % start it halfway between the two load rates. A
            // segment ending below the foot is dropped whole, so the line stops at the last point
            // above it.
            if (previousPct < e.lowest) {
                fromBeta =
                    previousBeta + (beta - previousBeta) * (e.lowest - previousPct) / (pct - previousPct);
                fromPct = e.lowest;
            }
            s.line(f.xOf(fromBeta), e.yOf(fromPct), f.xOf(beta), e.yOf(pct), kCurveColor);
        }
        previousBeta = beta;
        previousPct = pct;
    }
}

// The running time by load rate, 5 % to a bar, with its grid (drawn as wide as the
// curve's pen) and the share above the scale's end.
void drawRunningTimeBars(DrawingSurface& s, ChartText& text, const ChartFrame& f,
                         const RecordingEconomics& r) {
    text.put("运行时间分布（占运行时间 %）", f.axisLeft, f.upperBottom + f.line * 0.3, f.plotWidth);
    // With no running samples, every share would divide by zero, so a message takes the bars'
    // place.
    if (r.running == 0) {
        text.put("记录中没有电动机运行的样本", f.axisLeft + f.plotWidth / 2,
                 (f.lowerTop + f.lowerBottom - f.line) / 2, f.plotWidth, 0.5, kMeanMark);
        return;
    }
    double largest = 0;
    for (int b = 0; b < kLoadRateBins; ++b)
        largest = std::max(largest, static_cast<double>(r.loadRateBins[b]) / r.running * 100);
    // The grid step and top come from the tallest bar, which counts as at least 1 % here. If every
    // running sample lies above 1.2, largest and barTop are 0, but then no grid line or bar is
    // drawn, so yBar is never called.
    const double barStep = niceStep(std::max(largest, 1.0), 2);
    const double barTop = std::ceil(largest / barStep) * barStep;
    auto yBar = [&](double pct) { return f.lowerBottom - (f.lowerBottom - f.lowerTop) * pct / barTop; };
    s.setPenWidth(2);
    s.setPenStyle(PenStyle::Dotted);
    for (double pct = barStep; pct <= barTop + 1e-9; pct += barStep) {
        s.line(f.axisLeft, yBar(pct), f.axisRight, yBar(pct), kAxisColor);
        text.put(formatFixed(pct, 0), f.axisLeft - f.line * 0.3, yBar(pct) - f.line / 2, f.axisLeft - f.left,
                 1);
    }
    s.setPenStyle(PenStyle::Solid);
    for (int b = 0; b < kLoadRateBins; ++b) {
        if (r.loadRateBins[b] == 0) continue;
        const double pct = static_cast<double>(r.loadRateBins[b]) / r.running * 100;
        // Bin b spans load rates b × kLoadRateBinWidth to (b + 1) × kLoadRateBinWidth, and each
        // bar leaves 12 % of its width free on both sides.
        const double x1 = f.xOf(b * kLoadRateBinWidth), x2 = f.xOf((b + 1) * kLoadRateBinWidth);
        const double gap = (x2 - x1) * 0.12;
        // At least a hairline: a bin that holds anything shows.
        s.fill(x1 + gap, std::min(yBar(pct), f.lowerBottom - s.pixelWidth()), x2 - gap, f.lowerBottom,
               kBarColor);
    }
    // The entry after the last bin counts the samples above 1.2; they show as a share rather than
    // a bar.
    const std::uint64_t above = r.loadRateBins[kLoadRateBins];
    if (above > 0)
        text.put("β > 1.2：" + percentText(static_cast<double>(above) / r.running, 1),
                 f.axisRight - f.line * 0.2, f.lowerTop + f.line * 0.1, f.plotWidth / 2, 1, kMeanMark);
}

// beta_JJ and the load rate at the recording's mean input.
void drawMarks(DrawingSurface& s, ChartText& text, const ChartFrame& f, const MotorEconomics& m,
               const RecordingEconomics& r) {
    s.setPenWidth(1);
    s.setPenStyle(PenStyle::Dotted);
    const double jj = m.comprehensiveEconomicLoadRate;
    // Beta_JJ beyond the axis gets no mark. Its line spans only the curve's plot.
    if (jj <= kLargestLoadRate) {
        s.line(f.xOf(jj), f.upperTop, f.xOf(jj), f.upperBottom, kEconomicMark);
        text.put("β_JJ " + loadRateText(jj), f.xOf(jj) + f.line * 0.2, f.upperBottom - f.line * 1.1,
                 f.axisRight - f.xOf(jj), 0, kEconomicMark);
    }
    s.setPenStyle(PenStyle::Solid);
    // The mean-input mark is optional and spans both plots. Its label sits 2.2 lines above the
    // curve plot's foot, clear of beta_JJ's label at 1.1 lines.
    if (r.loadRateAtMeanInput && *r.loadRateAtMeanInput <= kLargestLoadRate) {
        const double x = f.xOf(*r.loadRateAtMeanInput);
        s.setPenWidth(2);
        s.line(x, f.upperTop, x, f.lowerBottom, kMeanMark);
        s.setPenWidth(1);
        text.put("平均负载率 " + loadRateText(*r.loadRateAtMeanInput), x - f.line * 0.2,
                 f.upperBottom - f.line * 2.2, x - f.axisLeft, 1, kMeanMark);
    }
}

// The frames of both plots and the load-rate scale under them.
void drawAxes(DrawingSurface& s, ChartText& text, const ChartFrame& f) {
    s.setPenWidth(1);
    for (const auto& [y1, y2] : {std::pair(f.upperTop, f.upperBottom), std::pair(f.lowerTop, f.lowerBottom)})
        s.rectangle(f.axisLeft, y1, f.axisRight, y2, kAxisColor);
    // Ticks go at every tenth from 0 to 1.2, thirteen in all, with labels on every other one:
    // seven labels, 0.0 to 1.2, each allowed a little under a sixth of the plot's width.
    for (int tenth = 0; tenth <= 12; ++tenth) {
        const double x = f.xOf(tenth / 10.0);
        s.line(x, f.lowerBottom, x, f.lowerBottom + f.line * 0.25, kAxisColor);
        if (tenth % 2 == 0)
            text.put(formatFixed(tenth / 10.0, 1), x, f.lowerBottom + f.line * 0.25, f.plotWidth / 6.5, 0.5);
    }
    text.put("负载率 β", f.axisRight, f.lowerBottom + f.line * 1.25, f.plotWidth / 3, 1);
}

// The zones with their shares of the running time.
void drawLegend(DrawingSurface& s, ChartText& text, const ChartFrame& f, const RecordingEconomics& r) {
    double x = f.axisLeft;
    const double top = f.lowerBottom + f.line * 2.4;
    // The four entries share the plot's width equally; shares are shown only when the recording
    // has running samples.
    const double entryWidth = f.plotWidth / kLoadZoneCount;
    for (LoadZone zone : {LoadZone::NonEconomic, LoadZone::General, LoadZone::Economic, LoadZone::Overload}) {
        s.fill(x, top + f.line * 0.2, x + f.line * 0.8, top + f.line * 0.9, loadZoneColor(zone));
        s.rectangle(x, top + f.line * 0.2, x + f.line * 0.8, top + f.line * 0.9, kAxisColor);
        std::string entry = loadZoneName(zone);
        if (r.running > 0) entry += " " + percentText(r.zoneShare(zone), 1);
        text.put(entry, x + f.line, top, entryWidth - f.line * 1.2);
        x += entryWidth;
    }
}

} // namespace

Color loadZoneColor(LoadZone zone) {
    switch (zone) {
    case LoadZone::NonEconomic:
        return rgb(250, 205, 205);
    case LoadZone::General:
        return rgb(250, 238, 180);
    case LoadZone::Economic:
        return rgb(200, 238, 200);
    case LoadZone::Overload:
        return rgb(222, 212, 240);
    }
    // Reached only for a value outside the four named zones.
    return kWhite;
}

void drawEconomicChart(DrawingSurface& s, const EconomicVerdict& v, double left, double top, double width,
                       double height) {
    const SurfaceSettings callers(s);
    // A font that suits the area: small in a window's picture, larger on paper.
    const double points = std::clamp(std::min(width / 55, height / 28) / 20, 6.5, 9.0);
    ChartText text(s, points);
    // The frame is laid out before the verdict is checked because the reason's box uses it too.
    const ChartFrame frame(text, left, top, width, height);
    if (!v.ok || !v.motor) {
        // An ok verdict without motor figures shows why no verdict was given; a failed verdict
        // shows its error.
        drawReasonInstead(s, text, frame, v.ok ? v.noVerdictReason : v.error);
        return;
    }
    const MotorEconomics& m = *v.motor;
    const EfficiencyScale scale(m, frame);
    drawZones(s, frame, m);
    drawEfficiencyGrid(s, text, frame, scale, m);
    drawEfficiencyCurve(s, frame, scale, m);
    drawRunningTimeBars(s, text, frame, v.recording);
    drawMarks(s, text, frame, m, v.recording);
    drawAxes(s, text, frame);
    drawLegend(s, text, frame, v.recording);
}

} // namespace keln

#include "report/ReportPage.h"

#include "app/AppState.h"
#include "base/ElapsedTime.h"
#include "base/NumberText.h"
#include "base/ProgramVersion.h"
#include "curves/ColumnReducer.h"
#include "curves/CurveGrid.h"
#include "platform/DrawingSurface.h"
#include "report/ReportRecording.h"
#include "report/ReportRequest.h"

#include <cmath>
#include <limits>

namespace keln {

float PickLargestOfThree(float a, float b, float c) {
    const float ab = a >= b ? a : b;
    return ab >= c ? ab : c;
}

float PickSmallestOfThree(float a, float b, float c) {
    const float ab = a >= b ? b : a;
    return ab >= c ? c : ab;
}

void replaceUnconnectedExtremes(int measurementMethod, DerivedSample& maxima, DerivedSample& minima) {
    using namespace sample;
    // Pairs (to, from) of current places; the voltage of the same channel follows.
    struct Copy {
        int to, from;
    };
    auto apply = [&](std::initializer_list<Copy> copies) {
        for (const Copy& c : copies)
            for (DerivedSample* table : {&maxima, &minima}) {
                (*table)[c.to] = (*table)[c.from];
                (*table)[c.to + 1] = (*table)[c.from + 1]; // U follows I in the sample
            }
    };
    switch (measurementMethod) {
    case 1: apply({{I1, I3}, {I2, I3}}); break;
    case 2: apply({{I1, I2}, {I3, I2}}); break;
    case 3: apply({{I1, I2}}); break;
    case 4: apply({{I2, I1}, {I3, I1}}); break;
    case 5: apply({{I2, I1}}); break;
    case 6: apply({{I3, I1}}); break;
    default: break;
    }
}

namespace {

constexpr double kBoxLeft = 1000, kBoxRight = 10000;
constexpr double kTimeLeft = 1050, kTimeWidth = 8900;

float boxOffset(int c) { return 850.0f + 2000.0f * static_cast<float>(c); }

bool solidValueLine(float v) {
    if (v == 0 || v == 1) return true;
    return v > 1 && std::fmod(std::nearbyint(static_cast<double>(v)), 50.0) == 0;
}

constexpr ReportCurve kCurves[kReportCurveCount] = {
    {"　　　　　电流曲线  单位：", "A", " A"},
    {"　　　　　电压曲线  单位：", "V", " V"},
    {"　　　　　功率曲线  单位：", "kW", " kW"},
    {"　　　　　功率因数曲线", "", " "},
    {"　　　　　效率曲线  单位：%", "", "%"},
    {"　　　　　负载率曲线  单位：%", "", "%"},
};

} // namespace

const ReportCurve& reportCurve(int c) { return kCurves[c]; }

std::optional<ReportStretch> reportStretchOf(const CurveStretch& shown, std::uint64_t sampleCount) {
    if (isWholeRun(shown, sampleCount)) return std::nullopt;
    return ReportStretch{shown, samplesInside(shown, sampleCount)};
}

std::optional<ReportStretch> reportStretchOf(const ElapsedRange& range, const SampleRange& samples,
                                             std::uint64_t sampleCount, float durationSeconds) {
    const CurveStretch shown = stretchOfElapsed(range.from, range.to, sampleCount, durationSeconds);
    if (isWholeRun(shown, sampleCount) && samples == SampleRange{1, sampleCount}) return std::nullopt;
    return ReportStretch{shown, samples};
}

ReportTimeAxis wholeRunAxis(float runDuration) {
    ReportTimeAxis axis;
    axis.length = runDuration;
    axis.step = timeGridStepFor(runDuration);
    for (float t : timeGridTimes(runDuration, axis.step))
        axis.times.push_back(t);
    return axis;
}

ReportTimeAxis stretchAxis(const CurveStretch& stretch, std::uint64_t sampleCount, float runDuration) {
    const double interval = static_cast<double>(runDuration) / static_cast<double>(sampleCount);
    StretchTimeGrid grid = stretchTimeGrid(stretch, sampleCount, runDuration);
    return {stretch.from * interval, (stretch.to - stretch.from) * interval, grid.step,
            std::move(grid.seconds)};
}

CurveScale ZBX_PR(float MIN, float MAX, DrawingSurface& surface, float OFFISET, const ReportTimeAxis& axis) {
    surface.setPenStyle(PenStyle::Dotted);
    for (double t : axis.times) {
        const double x = kTimeWidth / axis.length * (t - axis.start) + kTimeLeft;
        surface.line(x, OFFISET + 200.0, x, OFFISET + 1600.0);
    }
    const CurveScale scale = valueScaleFor(MIN, MAX, 0.99f);
    for (float v : scaleValues(scale)) {
        const float y = OFFISET + 1600.0f - 1400.0f * (v - scale.bottom) / (scale.top - scale.bottom);
        surface.setPenStyle(solidValueLine(v) ? PenStyle::Solid : PenStyle::Dotted);
        surface.line(kBoxLeft, y, kBoxRight, y);
    }
    surface.setPenStyle(PenStyle::Solid);
    return scale;
}

CurveScale ZBX_PR(float MIN, float MAX, DrawingSurface& surface, float OFFISET, float runDuration,
                  float& timeGridStep) {
    const ReportTimeAxis axis = wholeRunAxis(runDuration);
    timeGridStep = axis.step;
    return ZBX_PR(MIN, MAX, surface, OFFISET, axis);
}

namespace {

// The six boxes with their titles and extremes, from the top of the page. The boxes are
// drawn before the curves and the titles after them (the efficiency and load-rate
// extremes of a report without a window are known only then); the print position
// moves alike in both passes.
void printTitlesAndBoxes(DrawingSurface& page, const ReportRecording& recording,
                         const std::string& stretchLine, const std::array<float, kReportCurveCount>& largest,
                         const std::array<float, kReportCurveCount>& smallest, bool titles) {
    page.setPosition(0, 0);
    page.setFontSize(10);
    page.setPenWidth(3);
    auto text = [&](std::initializer_list<PrintItem> items, bool endLine = true) {
        page.setDrawingVisible(titles);
        page.print(items, endLine);
        page.setDrawingVisible(true);
    };
    if (recording.trailerUnusable())
        text({PrintItem::column(10), kTrailerUnusableText});
    else
        text({});
    if (stretchLine.empty())
        text({});
    else
        text({PrintItem::column(10), stretchLine});
    text({});
    for (int c = 0; c < kReportCurveCount; ++c) {
        const ReportCurve& curve = kCurves[c];
        text({curve.title, curve.unit}, false);
        text({PrintItem::column(55), "最大值 ", formatMeasured(largest[c]), curve.extremeUnit,
              PrintItem::column(78), "最小值 ", formatMeasured(smallest[c]), curve.extremeUnit});
        page.setDrawingVisible(!titles);
        page.rectangle(kBoxLeft, 1000.0 + 2000.0 * c, kBoxRight, 2500.0 + 2000.0 * c);
        page.setDrawingVisible(true);
        if (c < kReportCurveCount - 1) text({});
    }
}

} // namespace

bool printReportPage(DrawingSurface& page, ReportRecording& recording, const AppState& state,
                     const ReportRequest& request, std::string& error) {
    using namespace sample;
    const float duration = recording.duration();
    const std::uint64_t n = recording.sampleCount();
    const ReportStretch* stretch = request.stretch ? &*request.stretch : nullptr;
    const CurveStretch shown = stretch ? clampStretch(stretch->shown, n) : wholeRun(n);
    const ReportTimeAxis axis = stretch ? stretchAxis(shown, n, duration) : wholeRunAxis(duration);
    // The samples drawn: a stretch's runs on to the nearest sample beyond each end.
    const std::pair<std::uint64_t, std::uint64_t> drawn =
        stretch ? stretchSamples(shown, n) : std::pair<std::uint64_t, std::uint64_t>(1, n);
    const std::uint64_t drawFirst = drawn.first, drawLast = drawn.second;

    // The extremes printed on the title lines, once the samples are evaluated: the
    // recording's, or those the stretch's samples gather.
    struct Extremes {
        DerivedSample maxima{}, minima{};
        float efficiencyMax = 0, efficiencyMin = 100, loadRateMax = 0, loadRateMin = 150;
    };
    Extremes inStretch;
    inStretch.maxima.fill(-std::numeric_limits<float>::infinity());
    inStretch.minima.fill(std::numeric_limits<float>::infinity());
    double stretchActiveWh = 0, stretchReactiveVarh = 0;
    std::array<float, kReportCurveCount> largest{}, smallest{};
    auto takeExtremes = [&](const Extremes& x) {
        DerivedSample maxima = x.maxima, minima = x.minima;
        replaceUnconnectedExtremes(state.settings.measurementMethod(), maxima, minima);
        largest = {PickLargestOfThree(maxima[I1], maxima[I2], maxima[I3]),
                   PickLargestOfThree(maxima[U1], maxima[U2], maxima[U3]),
                   maxima[P],
                   maxima[PF],
                   x.efficiencyMax,
                   x.loadRateMax};
        smallest = {PickSmallestOfThree(minima[I1], minima[I2], minima[I3]),
                    PickSmallestOfThree(minima[U1], minima[U2], minima[U3]),
                    minima[P],
                    minima[PF],
                    x.efficiencyMin,
                    x.loadRateMin};
    };
    auto recordingExtremes = [&] {
        return Extremes{recording.maxima(),  recording.minima(), state.loaded.derived.efficiencyMax,
                        state.loaded.derived.efficiencyMin, state.loaded.derived.loadRateMax,  state.loaded.derived.loadRateMin};
    };

    // Grids, scales and boxes: drawn before the first curve point, when the recording's
    // extremes are known (for a recording without usable closing records, only once a
    // report without a window has scanned it). A stretch keeps the whole run's scales.
    std::array<CurveScale, kReportCurveCount> scales;
    std::array<ColumnReducer, kReportCurveCount> curves;
    auto drawFrame = [&] {
        takeExtremes(recordingExtremes());
        const std::array<float, kReportCurveCount> scaleMin = {smallest[0], smallest[1], smallest[2],
                                                               0,           0,           0};
        const std::array<float, kReportCurveCount> scaleMax = {largest[0], largest[1], largest[2],
                                                               1,          100,        100};
        page.setPenWidth(1);
        for (int c = 0; c < kReportCurveCount; ++c)
            scales[c] = ZBX_PR(scaleMin[c], scaleMax[c], page, boxOffset(c), axis);

        // Value labels, 100 twips above their grid lines at the left of the boxes.
        page.setFontSize(8);
        for (int c = 0; c < kReportCurveCount; ++c) {
            const CurveScale& s = scales[c];
            for (float v : scaleValues(s, true)) {
                page.setPosition(600, boxOffset(c) - 100.0f + 1600.0f -
                                          1400.0f * (v - s.bottom) / (s.top - s.bottom));
                page.print({scaleLabelValue(v, s.step)});
            }
        }
        // Time labels below the last box, in the unit the footer's word names.
        for (double t : axis.times) {
            page.setPosition(950.0 + (t - axis.start) * kTimeWidth / axis.length, 12550);
            page.print({timeLabelValue(static_cast<float>(t), axis.step)});
        }
        printTitlesAndBoxes(page, recording, {}, largest, smallest, false);

        // Curves, reduced to the device's pixel columns as the analysis window's are.
        page.setPenWidth(1);
        // Each curve keeps to its box: a value off the scale must not cross the next title,
        // and a stretch's curves end at its time axis.
        const double left = stretch ? kTimeLeft : kBoxLeft;
        const double right = stretch ? kTimeLeft + kTimeWidth : kBoxRight;
        for (int c = 0; c < kReportCurveCount; ++c)
            curves[c] =
                ColumnReducer(&page, kBlack, ClipRect{left, 1000.0 + 2000.0 * c, right, 2500.0 + 2000.0 * c});
    };

    const float clamps = static_cast<float>(state.settings.ctRed + state.settings.ctBlue + state.settings.ctYellow);
    // The y of each box's scale bottom.
    std::array<float, kReportCurveCount> scaleBottoms;
    for (int c = 0; c < kReportCurveCount; ++c)
        scaleBottoms[c] = boxOffset(c) + 1600.0f;
    const double intervalHours = static_cast<double>(duration) / static_cast<double>(n) / 3600.0;
    bool hasPrevious = false;
    auto visit = [&](std::uint64_t k, const RecordedSampleEvaluation& e) {
        if (k < drawFirst || k > drawLast) return;
        if (!hasPrevious) drawFrame();
        const DerivedSample& s = e.sample;
        if (stretch && k >= stretch->samples.first && k <= stretch->samples.last) {
            // As the recording's own extremes are kept: magnitudes, the power signed.
            for (int p = 0; p < 12; ++p) {
                const float v = p == P ? s[p] : std::fabs(s[p]);
                if (v > inStretch.maxima[p]) inStretch.maxima[p] = v;
                if (v < inStretch.minima[p]) inStretch.minima[p] = v;
            }
            const MotorOperatingPoint& point = e.operatingPoint;
            if (point.efficiency > inStretch.efficiencyMax) inStretch.efficiencyMax = point.efficiency;
            if (point.efficiency < inStretch.efficiencyMin) inStretch.efficiencyMin = point.efficiency;
            if (point.loadRate > inStretch.loadRateMax) inStretch.loadRateMax = point.loadRate;
            if (point.loadRate < inStretch.loadRateMin) inStretch.loadRateMin = point.loadRate;
            // The first sample only starts the stretch: its energy belongs to the interval
            // before it. A sample beyond arithmetic adds nothing. Printed as magnitudes, as
            // the run's energies are.
            if (k > stretch->samples.first && e.errorNumber == 0) {
                stretchActiveWh += static_cast<double>(s[P]) * 1000.0 * intervalHours;
                stretchReactiveVarh += static_cast<double>(s[Q]) * 1000.0 * intervalHours;
            }
        }
        // The place from the sample's number: adding 8900 / N up drifts over many samples.
        const double x =
            kTimeLeft + kTimeWidth * (static_cast<double>(k) - shown.from) / (shown.to - shown.from);
        const std::array<float, kReportCurveCount> f = {
            ((std::fabs(s[I1]) + std::fabs(s[I2]) + std::fabs(s[I3])) / clamps - scales[0].bottom) /
                (scales[0].top - scales[0].bottom),
            ((std::fabs(s[U1]) + std::fabs(s[U2]) + std::fabs(s[U3])) / clamps - scales[1].bottom) /
                (scales[1].top - scales[1].bottom),
            (s[P] - scales[2].bottom) / (scales[2].top - scales[2].bottom),
            std::fabs(s[PF]),
            e.operatingPoint.efficiency / 120.0f,
            e.operatingPoint.loadRate / 120.0f};
        const bool running = e.motorState == MotorRunState::Running;
        // All curves are on the one page: one pixel column for all.
        const std::int64_t column = curves[0].columnOf(x);
#pragma GCC unroll 6
        for (int c = 0; c < kReportCurveCount; ++c) {
            const float y = scaleBottoms[c] - 1400.0f * f[c];
            // A value beyond arithmetic (a corrupted sample) breaks its curve.
            if (!std::isfinite(y)) continue;
            curves[c].add(x, column, y, hasPrevious && (c < 4 || running));
        }
        hasPrevious = true;
    };
    // The whole run is evaluated while a load is pending (it is the load); otherwise up
    // to the last sample drawn, from the first: the motor curves carry the operating
    // point on from the samples before.
    const bool ok = recording.evaluate(state, 1, recording.loadPending() ? n : drawLast, visit, error);
    for (ColumnReducer& curve : curves)
        curve.flush();
    if (!ok) return false;
    takeExtremes(stretch ? inStretch : recordingExtremes());
    printTitlesAndBoxes(page, recording, stretch ? stretchText(shown, n, duration) : std::string(), largest,
                        smallest, true);

    // Footer.
    page.setFontSize(10);
    page.setPosition(0, 12300);
    page.print({" "});
    page.print({PrintItem::column(104), timeUnitWord(axis.step)});
    page.print({" "});
    const double interval = static_cast<double>(duration) / static_cast<double>(n);
    const ElapsedSplit split = splitElapsed(
        stretch ? static_cast<float>(static_cast<double>(stretch->samples.last - stretch->samples.first) *
                                     interval)
                : duration);
    page.print({PrintItem::column(14), "累计时间：", static_cast<float>(split.hours), "时",
                static_cast<float>(split.minutes), "分", static_cast<float>(split.seconds), "秒"});
    page.print({PrintItem::column(14), "有功电量：",
                stretch ? static_cast<float>(std::fabs(stretchActiveWh)) : state.loaded.totalActiveEnergy, "W·h"},
               false);
    page.setFontSize(14);
    page.print({PrintItem::column(55), "KELN "}, false);
    page.setFontSize(9);
    page.print({" Ver " + programVersion()});
    page.setFontSize(10);
    page.print({PrintItem::column(14), "无功电量：",
                stretch ? static_cast<float>(std::fabs(stretchReactiveVarh)) : state.loaded.totalReactiveEnergy,
                "Var·h"});
    page.print({" "});
    page.setFontSize(12);
    const auto& d = request.date;
    page.print({PrintItem::column(10), "数据文件名称："}, false);
    page.printWrapped(25, state.recordingPath, kPathBreaks);
    page.print({PrintItem::column(10), "被测设备编号：", PrintItem::column(25), request.deviceNumber});
    page.print({PrintItem::column(10), "测 试 日 期 ：", PrintItem::column(25), d[0], "年", d[1], "月", d[2], "日",
                PrintItem::column(43), d[3], "时", d[4], "分"});
    page.print({PrintItem::column(10), "使 用 单 位 ：", PrintItem::column(25), request.organisation});
    return true;
}

} // namespace keln

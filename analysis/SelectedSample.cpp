/*
 * Turns a chosen sample number into what the analysis window shows for it: parsing and limiting
 * the number, the segment's range and x positions, the text of the sample frame, and
 * showSelectedSample, which reopens the recording, reads sample k and the samples of its segment,
 * and redraws the segment boxes. showSelectedSample writes into the shared AppState as it goes:
 * current sample, operating point, elapsed time and run duration. The display is built from sample
 * k before the segment pass, which then overwrites the current sample and, where the motor runs,
 * the operating point with each segment sample in turn. It checks k and the loaded count against
 * the file before reading samples and returns at the first failure with the reader's message or
 * its own.
 */
#include "analysis/SelectedSample.h"

#include "acquisition/SampleDerivation.h"
#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "base/NumberText.h"
#include "curves/CurvePlot.h"
#include "motor/MotorModel.h"
#include "platform/DataFolder.h"
#include "recording/RecordingFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace keln {

// A missing or unparsable number, and any text when the recording has no samples, give 1. Example
// with 100 samples: "7.5" rounds to 8, "2.5" to 2, "-3" gives 1 and "250" gives 100.
std::uint64_t clampSampleNumber(std::string_view text, std::uint64_t sampleCount) {
    const std::optional<double> number = parseDecimal(text);
    if (!number || sampleCount == 0) return 1;
    const double rounded = std::nearbyint(*number); // halves to even
    if (rounded < 1) return 1;
    // The comparison is made in double before the cast, so a value beyond the unsigned range never
    // reaches the conversion.
    if (rounded > static_cast<double>(sampleCount)) return sampleCount;
    return static_cast<std::uint64_t>(rounded);
}

// The k > n test keeps the unsigned subtraction from wrapping. Example with 100 samples and n = 5:
// k = 3 gives 1..8, k = 98 gives 93..100.
SegmentRange segmentRange(std::uint64_t k, std::uint64_t n, std::uint64_t sampleCount) {
    SegmentRange range;
    range.first = k > n ? k - n : 1;
    range.last = std::min(k + n, sampleCount);
    return range;
}

// With the 6000-wide plot and n = 5, j = 1 lies at 600, j = 10 at 6000 and j = 11 at 6600. n must
// not be 0; showSelectedSample rejects it before drawing.
double segmentX(std::uint64_t j, std::uint64_t n) {
    return static_cast<double>(j) * kPlotWidth / static_cast<double>(2 * n);
}

SampleDisplay sampleDisplay(const DerivedSample& sample, MotorRunState motorState,
                            const MotorOperatingPoint& point, const ElapsedSplit& elapsed) {
    // Builds strings only and leaves the state untouched.
    SampleDisplay d;
    for (int i = 0; i < 12; ++i)
        d.values[i] = formatMeasured(i == sample::P ? sample[i] : std::fabs(sample[i]));
    d.lagging = sample[sample::PF] < 0;
    d.inputPower = formatMeasured(sample[sample::P]);
    // Generating sets three empty strings, which blanks the motor values, while BelowNoLoad shows
    // zeros; NotDerived sets neither values nor caption.
    switch (motorState) {
    case MotorRunState::NoMotorData:
        d.motorCaption = "无电机参数或参数不全";
        d.motorCaptionColor = kRed;
        break;
    case MotorRunState::Running:
        d.motorValues = {formatMeasured(point.outputPower), formatMeasured(point.efficiency),
                         formatMeasured(point.loadRate)};
        d.motorCaption = "电动机运行数据";
        d.motorCaptionColor = kBlack;
        break;
    case MotorRunState::BelowNoLoad:
        d.motorValues = {formatMeasured(0), formatMeasured(0), formatMeasured(0)};
        d.motorCaption = "输入功率 小于 空载功率";
        d.motorCaptionColor = kRed;
        break;
    case MotorRunState::Generating:
        d.motorValues = std::array<std::string, 3>{};
        d.motorCaption = "电动机处于发电状态";
        d.motorCaptionColor = kRed;
        break;
    case MotorRunState::NotDerived:
        break; // values beyond arithmetic: the motor frame keeps what it showed
    }
    d.elapsed = {formatPrinted(static_cast<float>(elapsed.hours)), formatPrinted(elapsed.minutes),
                 formatPrinted(elapsed.seconds), formatPrinted(elapsed.hundredths)};
    return d;
}

namespace {

// The operating point of the selected sample and of each segment sample: computed above
// the no-load power of valid data, zero from 0 up to it, kept when generating or when
// motor data are missing.
MotorRunState updateOperatingPoint(AppState& state, float activePowerKw) {
    // The state's operating point is written only when running or below no-load, so NoMotorData
    // and Generating leave the previous point. Example with a no-load power of 0.5 kW: 2.0 gives
    // Running, exactly 0.5 or 0.3 gives BelowNoLoad with a zero point, and -0.1 gives Generating.
    if (!state.motor.valid) return MotorRunState::NoMotorData;
    if (activePowerKw > state.motor.parameters.noLoadPower) {
        state.operatingPoint = state.motor.operatingPointAt(activePowerKw);
        return MotorRunState::Running;
    }
    if (activePowerKw >= 0) {
        state.operatingPoint = {};
        return MotorRunState::BelowNoLoad;
    }
    return MotorRunState::Generating;
}

void takeStoredValues(AppState& state, const RawFrame& stored) {
    // The stored frame fills the leading entries of the current sample; CombinePhasePowers then
    // works on the current sample together with its own copy of the frame.
    std::copy(stored.begin(), stored.end(), state.currentSample.begin());
    RawFrame values = stored;
    CombinePhasePowers(state.currentSample, values);
}

// The segment of samples range around sample k in its ten boxes, on their grids, with the
// white cross on sample k at the place it leaves in result, and the time grid drawn into
// the cumulative boxes again.
void drawSegment(AppState& state, const std::vector<RawFrame>& samples, const SegmentRange& range,
                 std::uint64_t k, std::uint64_t n, const CurveBoxes& segment, const CurveBoxes& cumulative,
                 float duration, SelectedSample& result) {
    // Grids are drawn before the clip is set, so only the curves and the cross are clipped; the
    // clip is removed at the end.
    for (DrawingSurface* box : segment)
        box->clear();
    drawTimeGrid(cumulative, duration, state.timeGridStep);
    for (int c = 0; c < kCurveCount; ++c)
        drawValueGrid(*segment[c], state.curveScales[c]);

    for (DrawingSurface* box : segment)
        box->setClip(curveClip());
    CurveYs previous{};
    for (std::uint64_t s = range.first; s <= range.last; ++s) {
        // j counts from 1 at range.first, and j - 1 is also the index into samples, which were
        // read starting at range.first.
        const std::uint64_t j = s - range.first + 1;
        takeStoredValues(state, samples[j - 1]);
        const float p = state.currentSample[sample::P];
        // Where the motor does not run at p, the previous point stays in the state and feeds
        // curveYs.
        if (state.motor.runsAt(p)) updateOperatingPoint(state, p);
        const CurveYs ys =
            curveYs(state.currentSample, state.operatingPoint, state.curveScales, state.loaded.channels);
        const double x = segmentX(j, n);
        // The first sample only sets previous. The curves from kEfficiencyCurve to kLoadRateCurve
        // are drawn only toward samples the motor runs at.
        if (j > 1) {
            const double previousX = segmentX(j - 1, n);
            const bool motorCurves = state.motor.runsAt(p);
            for (int c = 0; c < kCurveCount; ++c)
                if (c < kEfficiencyCurve || c > kLoadRateCurve || motorCurves)
                    segment[c]->line(previousX, previous[c], x, ys[c], kGreen);
        }
        // segmentRange always contains k, so the marker is set exactly once.
        if (s == k) {
            result.markerX = x;
            result.markerY = ys;
        }
        previous = ys;
    }
    for (int c = 0; c < kCurveCount; ++c) {
        const double x = result.markerX, y = result.markerY[c];
        // Each arm reaches 100 beyond the marker and is cut by the clip that is still set.
        segment[c]->line(x - 100, y, x + 100, y, kWhite);
        segment[c]->line(x, y - 100, x, y + 100, kWhite);
        segment[c]->setClip(std::nullopt);
    }
}

} // namespace

SelectedSample showSelectedSample(AppState& state, std::uint64_t k, std::uint64_t n,
                                  const CurveBoxes& segment, const CurveBoxes& cumulative) {
    SelectedSample result;
    // An empty recordingPath falls back to the working recording.
    const std::string path = state.recordingPath.empty() ? state.workingRecordingPath() : state.recordingPath;
    RecordingReader reader;
    if (!reader.open(pathFromUtf8(path))) {
        result.error = reader.error();
        return result;
    }
    const std::uint64_t count = state.loaded.sampleCount;
    // A file with fewer samples than were loaded, or a k outside the loaded count, is reported as
    // a changed recording instead of being read; n == 0 gets the same message.
    if (k < 1 || k > count || count > reader.sampleCount() || n == 0) {
        result.error =
            "记录文件" + quotedPath(pathFromUtf8(path)) + "在分析后已被改变，请按[重绘曲线]重新分析。";
        return result;
    }
    const float duration = reader.header().duration;
    // The header's duration replaces the setting before the elapsed time and time grid use it.
    state.settings.runDuration = duration;

    // The selected sample: stored values, the derivation alone, the energies of the load.
    RawFrame stored{};
    if (!reader.readSample(k - 1, stored)) {
        result.error = reader.error();
        return result;
    }
    takeStoredValues(state, stored);
    std::string error;
    // No energies together with an empty error is not a failure: the current sample keeps the
    // energy values that takeStoredValues left.
    if (const auto energies = loadedEnergies(state.loaded, reader, k, error)) {
        state.currentSample[sample::ActiveEnergy] = (*energies)[0];
        state.currentSample[sample::ReactiveEnergy] = (*energies)[1];
    } else if (!error.empty()) {
        result.error = error;
        return result;
    }
    const MotorRunState motorState = updateOperatingPoint(state, state.currentSample[sample::P]);
    state.elapsedTime = recordedSampleElapsed(k, count, duration);
    result.display =
        sampleDisplay(state.currentSample, motorState, state.operatingPoint, splitElapsed(state.elapsedTime));

    // The segment.
    const SegmentRange range = segmentRange(k, n, count);
    std::vector<RawFrame> samples;
    // Reads range.last - range.first + 1 samples; for 93..100 that is 8 samples starting at index
    // 92.
    if (!reader.readSamples(range.first - 1, static_cast<std::size_t>(range.last - range.first + 1),
                            samples)) {
        result.error = reader.error();
        return result;
    }
    drawSegment(state, samples, range, k, n, segment, cumulative, duration, result);
    result.ok = true;
    return result;
}

} // namespace keln

#include "analysis/RecordingLoad.h"

#include "app/AppState.h"
#include "platform/DataFolder.h"

#include <new>

namespace keln {

RecordingLoad::RecordingLoad(AppState& state, const CurveBoxes& cumulative, const CurveBoxes& segment)
    : m_state(state), m_cumulative(cumulative), m_segment(segment), m_plotter(cumulative) {}

RecordingLoad::~RecordingLoad() = default;

bool RecordingLoad::fail(std::string message) {
    m_error = std::move(message);
    m_pass.close();
    m_phase = Phase::Idle;
    return false;
}

bool RecordingLoad::begin() {
    try {
        return beginLoad();
    } catch (const std::bad_alloc&) {
        cancel();
        m_phase = Phase::Idle;
        // What was taken for the tables goes back at once.
        m_pass.close();
        return fail(outOfMemoryMessage(m_state.recordingPath, "分析"));
    }
}

bool RecordingLoad::step(std::chrono::nanoseconds budget) {
    try {
        return stepLoad(budget);
    } catch (const std::bad_alloc&) {
        cancel();
        m_phase = Phase::Idle;
        m_error = outOfMemoryMessage(m_state.recordingPath, "分析");
        return false;
    }
}

bool RecordingLoad::beginLoad() {
    m_error.clear();
    m_phase = Phase::Idle;
    // The last load's results stand no longer: nothing while this one runs.
    m_state.loaded = {};
    for (int c = 0; c < kCurveCount; ++c) {
        m_cumulative[c]->clear();
        m_segment[c]->clear();
    }
    if (m_state.recordingPath.empty()) m_state.recordingPath = m_state.workingRecordingPath();
    std::string error;
    if (!m_pass.open(m_state.recordingPath, error)) return fail(error);

    // The header's figures from the start: the recording's motor becomes the motor under
    // test, and its duration the run duration, as when it was recorded.
    const LoadedRecording& r = m_pass.result();
    m_sampleCount = r.sampleCount;
    m_state.loaded.sampleCount = r.sampleCount;
    m_state.loaded.duration = r.duration;
    m_state.loaded.startTime = r.startTime;
    m_state.loaded.channels = r.channels;
    m_state.loaded.motor = r.motor;
    m_state.settings.runDuration = r.duration;
    m_state.motor.take(r.motor.parameters);
    m_plotter.reset(r.sampleCount);
    m_summaries.start(r.sampleCount);
    m_last = {};
    m_lastElapsed = 0;
    if (m_pass.scanning())
        m_phase = Phase::Scanning;
    else
        fixScales();
    return true;
}

void RecordingLoad::fixScales() {
    const LoadedRecording& r = m_pass.result();
    m_state.loaded.recorded = r.recorded;
    for (int c = 0; c < kCurveCount; ++c) {
        float minimum = 0, maximum = 100;
        if (c < kPowerFactorCurve) {
            minimum = r.recorded.minima[curveInfo(c).place];
            maximum = r.recorded.maxima[curveInfo(c).place];
        } else if (c == kPowerFactorCurve) {
            maximum = 1;
        } else if (c >= kVoltageUnbalanceCurve) {
            // A scale's top is one step above the largest value it is given: just below
            // the top in the unbalances' steps of 5 gives 0 to 20 %.
            maximum = kUnbalanceScaleTop - 1;
        }
        CurveScale scale =
            drawCurveScale(m_cumulative, *m_cumulative[c], minimum, maximum, r.duration, m_state.timeGridStep);
        scale.unit = curveInfo(c).unit;
        if (c == kPowerFactorCurve) scale.top = 1.00001f;
        m_state.curveScales[c] = scale;
    }
    m_phase = Phase::Plotting;
}

bool RecordingLoad::stepLoad(std::chrono::nanoseconds budget) {
    if (m_phase == Phase::Finishing) {
        // The summaries' coarser levels and the boxes' headers: at 10 M samples as long
        // as a slice, so not behind one.
        finish();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    while (m_phase == Phase::Scanning || m_phase == Phase::Plotting) {
        if (!m_pass.nextBlock(this)) {
            m_error = m_pass.error();
            cancel();
            return false;
        }
        if (m_phase == Phase::Scanning) {
            if (!m_pass.scanning()) fixScales();
        } else {
            m_lastElapsed = recordedSampleElapsed(m_pass.samplesDone(), m_sampleCount, m_pass.result().duration);
            if (m_pass.finished()) m_phase = Phase::Finishing;
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (m_phase == Phase::Plotting || m_phase == Phase::Finishing) m_plotter.flush();
    return running();
}

bool RecordingLoad::visit(std::uint64_t k, const RecordedSampleEvaluation& e, const std::array<float, 2>& unbalances,
                          const MotorOperatingPoint& before) {
    m_last = e;
    const CurveYs ys = curveYs(e.sample, e.operatingPoint, m_state.curveScales, unbalances);
    const bool motorCurves = m_pass.result().motor.runsAt(e.sample[sample::P]);
    m_plotter.plot(k, ys, motorCurves);
    m_summaries.add(ys, k > 1 && motorCurves, before);
    return true;
}

void RecordingLoad::finish() {
    m_plotter.flush();
    m_pass.finish();
    m_state.loaded = m_pass.take();
    const LoadedRecording& loaded = m_state.loaded;
    m_summaries.finish(loaded.last.operatingPoint);
    // The window shows the last sample.
    m_state.currentSample = loaded.last.sample;
    m_state.operatingPoint = loaded.last.operatingPoint;
    printCurveHeaders(m_cumulative, loaded);
    m_phase = Phase::Done;
}

void RecordingLoad::cancel() {
    if (m_phase != Phase::Done) m_summaries.clear();
    m_pass.close();
    if (running()) m_phase = Phase::Idle;
}

} // namespace keln

#include "analysis/RecordingLoad.h"

#include "app/AppState.h"
#include "platform/DataFolder.h"

#include <new>

namespace keln {

namespace {

// The value range of curve c's scale for a recording's extremes.
std::pair<float, float> curveRange(int c, const SampleExtremes& recorded) {
    if (c < kPowerFactorCurve) return {recorded.minima[curveInfo(c).place], recorded.maxima[curveInfo(c).place]};
    if (c == kPowerFactorCurve) return {0, 1};
    // A scale's top is one step above the largest value it is given: just below the top
    // in the unbalances' steps of 5 gives 0 to 20 %.
    if (c >= kVoltageUnbalanceCurve) return {0, kUnbalanceScaleTop - 1};
    return {0, 100};
}

// The scale curve c is plotted on, from the one its grid is drawn on.
CurveScale plottedScale(int c, CurveScale scale) {
    scale.unit = curveInfo(c).unit;
    if (c == kPowerFactorCurve) scale.top = 1.00001f;
    return scale;
}

} // namespace

// The reading thread's visitor: works out the curves' points of each visited sample
// into a block, once the recording's extremes and so the scales are known.
class RecordingLoad::Collector : public SampleVisitor {
public:
    Collector(std::optional<CurveScales> scales) : m_scales(std::move(scales)) {}
    void extremesKnown(const LoadedRecording& r) override {
        extremes = r.recorded;
        m_motor = r.motor;
        if (m_scales) return;
        m_scales.emplace();
        for (int c = 0; c < kCurveCount; ++c) {
            const auto [minimum, maximum] = curveRange(c, r.recorded);
            (*m_scales)[c] = plottedScale(c, valueScaleFor(minimum, maximum));
        }
    }
    bool visit(std::uint64_t, const RecordedSampleEvaluation& e, const std::array<float, 2>& unbalances,
               const MotorOperatingPoint& before) override {
        block.samples.push_back(
            {curveYs(e.sample, e.operatingPoint, *m_scales, unbalances), before, m_motor.runsAt(e.sample[sample::P])});
        block.last = e;
        return true;
    }

    std::optional<SampleExtremes> extremes;
    VisitedBlock block;

private:
    std::optional<CurveScales> m_scales;
    MotorUnderTest m_motor;
};

RecordingLoad::RecordingLoad(AppState& state, const CurveBoxes& cumulative, const CurveBoxes& segment)
    : m_state(state), m_cumulative(cumulative), m_segment(segment), m_plotter(cumulative) {}

RecordingLoad::~RecordingLoad() {
    stopReading();
}

bool RecordingLoad::fail(std::string message) {
    m_error = std::move(message);
    stopReading();
    m_pass.close();
    m_result.reset();
    m_phase = Phase::Idle;
    return false;
}

bool RecordingLoad::begin() {
    try {
        return beginLoad();
    } catch (const std::bad_alloc&) {
        // What was taken for the tables goes back at once.
        cancel();
        return fail(outOfMemoryMessage(m_state.recordingPath, "分析"));
    }
}

bool RecordingLoad::step(std::chrono::nanoseconds budget) {
    try {
        return stepLoad(budget);
    } catch (const std::bad_alloc&) {
        cancel();
        m_error = outOfMemoryMessage(m_state.recordingPath, "分析");
        return false;
    }
}

bool RecordingLoad::beginLoad() {
    stopReading();
    m_error.clear();
    m_phase = Phase::Idle;
    m_result.reset();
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
    m_duration = r.duration;
    m_withoutTrailer = m_pass.withoutTrailer();
    m_trailerUnusable = m_pass.trailerUnusable();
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
    m_plotted = 0;
    std::optional<CurveScales> scales;
    if (m_pass.scanning()) {
        m_phase = Phase::Scanning;
    } else {
        fixScales(r.recorded);
        scales = m_state.curveScales;
    }
    m_handover = {};
    m_reader = std::thread([this, path = m_state.recordingPath, scales] { read(path, scales); });
    return true;
}

void RecordingLoad::read(const std::string& path, std::optional<CurveScales> scales) {
    // Hands over under the lock; false when the window wants the thread to end.
    const auto hand = [this](auto&& change) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_handover.stop) return false;
            change(m_handover);
        }
        m_changed.notify_all();
        return true;
    };
    try {
        Collector collector(std::move(scales));
        while (!m_pass.finished()) {
            if (collector.block.samples.empty()) {
                std::unique_lock lock(m_mutex);
                // Once the window is kBlocksAhead behind, it catches up to half of that
                // before more come: each thread waits, and is woken, less often.
                if (m_handover.blocks.size() >= kBlocksAhead)
                    m_changed.wait(lock, [this] {
                        return m_handover.stop || m_handover.blocks.size() <= kBlocksAhead / 2;
                    });
                if (m_handover.stop) return;
                if (!m_handover.spare.empty()) {
                    collector.block = std::move(m_handover.spare.back());
                    m_handover.spare.pop_back();
                    collector.block.samples.clear();
                }
                lock.unlock();
                collector.block.samples.reserve(kHandOverSamples);
            }
            if (!m_pass.nextBlock(&collector)) {
                hand([&](Handover& h) {
                    h.error = m_pass.error();
                    h.ended = true;
                });
                return;
            }
            if (collector.block.samples.size() < kHandOverSamples && !collector.extremes && !m_pass.finished())
                continue;
            const bool handed = hand([&](Handover& h) {
                if (collector.extremes) h.extremes = std::exchange(collector.extremes, std::nullopt);
                if (!collector.block.samples.empty()) h.blocks.push_back(std::move(collector.block));
            });
            if (!handed) return;
            collector.block = {};
        }
        m_pass.finish();
        hand([&](Handover& h) {
            h.result = m_pass.take();
            h.ended = true;
        });
    } catch (const std::bad_alloc&) {
        hand([&](Handover& h) {
            h.ended = true;
            try {
                h.error = outOfMemoryMessage(path, "分析");
            } catch (const std::bad_alloc&) {
                h.error = "内存不足";
            }
        });
    }
}

void RecordingLoad::stopReading() {
    if (!m_reader.joinable()) return;
    {
        const std::lock_guard lock(m_mutex);
        m_handover.stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
    m_handover = {};
}

void RecordingLoad::fixScales(const SampleExtremes& recorded) {
    m_state.loaded.recorded = recorded;
    for (int c = 0; c < kCurveCount; ++c) {
        const auto [minimum, maximum] = curveRange(c, recorded);
        m_state.curveScales[c] = plottedScale(
            c, drawCurveScale(m_cumulative, *m_cumulative[c], minimum, maximum, m_duration, m_state.timeGridStep));
    }
    m_phase = Phase::Plotting;
}

bool RecordingLoad::stepLoad(std::chrono::nanoseconds budget) {
    if (m_phase == Phase::Finishing) {
        // The summaries' coarser levels and the boxes' headers: at 10 M samples as long
        // as a slice, so not behind one.
        finish(std::move(*m_result));
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    while (m_phase == Phase::Scanning || m_phase == Phase::Plotting) {
        std::optional<SampleExtremes> extremes;
        VisitedBlock block;
        {
            // Waits for the reading thread within the slice's time, not beyond.
            std::unique_lock lock(m_mutex);
            const bool ready = m_changed.wait_until(lock, until, [this] {
                return m_handover.ended || !m_handover.blocks.empty() ||
                       (m_phase == Phase::Scanning && m_handover.extremes);
            });
            if (!ready) break;
            if (m_phase == Phase::Scanning && m_handover.extremes) extremes = std::move(m_handover.extremes);
            if (!m_handover.blocks.empty()) {
                block = std::move(m_handover.blocks.front());
                m_handover.blocks.pop_front();
            } else if (m_handover.ended && !extremes) {
                if (!m_handover.result) {
                    const std::string error = m_handover.error;
                    lock.unlock();
                    cancel();
                    m_error = error;
                    return false;
                }
                m_result = std::move(m_handover.result);
                m_phase = Phase::Finishing;
            }
        }
        m_changed.notify_all(); // room for another block
        if (extremes) fixScales(*extremes);
        if (!block.samples.empty()) {
            for (const VisitedSample& visited : block.samples)
                plot(++m_plotted, visited);
            m_last = block.last;
            m_lastElapsed = recordedSampleElapsed(m_plotted, m_sampleCount, m_duration);
            const std::lock_guard lock(m_mutex);
            m_handover.spare.push_back(std::move(block));
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (m_phase == Phase::Plotting || m_phase == Phase::Finishing) m_plotter.flush();
    return running();
}

void RecordingLoad::plot(std::uint64_t k, const VisitedSample& sample) {
    m_plotter.plot(k, sample.ys, sample.motorCurves);
    m_summaries.add(sample.ys, k > 1 && sample.motorCurves, sample.before);
}

void RecordingLoad::finish(LoadedRecording&& result) {
    stopReading();
    m_plotter.flush();
    m_state.loaded = std::move(result);
    m_result.reset();
    const LoadedRecording& loaded = m_state.loaded;
    m_summaries.finish(loaded.last.operatingPoint);
    // The window shows the last sample.
    m_state.currentSample = loaded.last.sample;
    m_state.operatingPoint = loaded.last.operatingPoint;
    printCurveHeaders(m_cumulative, loaded);
    m_phase = Phase::Done;
}

void RecordingLoad::cancel() {
    stopReading();
    if (m_phase != Phase::Done) m_summaries.clear();
    m_pass.close();
    m_result.reset();
    if (running()) m_phase = Phase::Idle;
}

} // namespace keln

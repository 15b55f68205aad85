#include "analysis/RecordingLoad.h"

#include "app/AppState.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace keln {

RecordingLoad::RecordingLoad(AppState& state, const CurveBoxes& cumulative, const CurveBoxes& segment)
    : m_state(state), m_cumulative(cumulative), m_segment(segment), m_plotter(cumulative) {}

RecordingLoad::~RecordingLoad() = default;

bool RecordingLoad::fail(std::string message) {
    m_error = std::move(message);
    m_reader.reset();
    m_phase = Phase::Idle;
    return false;
}

bool RecordingLoad::begin() {
    m_error.clear();
    m_phase = Phase::Idle;
    m_state.efficiencyMax = 0;
    m_state.efficiencyMin = 100;
    m_state.loadRateMax = 0;
    m_state.loadRateMin = 150;
    for (int c = 0; c < kCurveCount; ++c) {
        m_cumulative[c]->clear();
        m_segment[c]->clear();
    }

    if (m_state.recordingPath.empty()) m_state.recordingPath = m_state.workingRecordingPath();
    const auto path = pathFromUtf8(m_state.recordingPath);
    const std::string named = quotedPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return fail("记录文件" + named + "不存在，无法分析。");
    m_reader = std::make_unique<RecordingReader>();
    if (!m_reader->open(path)) return fail(m_reader->error());
    const RecordingHeader header = m_reader->header();
    switch (m_reader->completeness()) {
    case RecordingCompleteness::Damaged:
        return fail("记录文件" + named + "已损坏：其长度 " + std::to_string(m_reader->fileBytes()) +
                    " 字节既不是完整的记录，也不是缺少结尾记录的记录。无法分析。");
    case RecordingCompleteness::Complete:
        m_withoutTrailer = false;
        break;
    case RecordingCompleteness::WithoutTrailer:
        m_withoutTrailer = true;
        break;
    }
    m_sampleCount = m_reader->sampleCount();
    if (m_sampleCount == 0) return fail("记录文件" + named + "中没有数据，无法分析。");
    if (!(header.duration > 0) || !std::isfinite(header.duration))
        return fail("记录文件" + named + "的记录时长为 0 或无效，无法分析。");

    std::optional<RecordingTrailer> trailer;
    if (!m_withoutTrailer && !(trailer = m_reader->readTrailer())) return fail(m_reader->error());

    m_duration = header.duration;
    m_startTime = header.startTime;
    m_state.sampleCount = m_sampleCount;
    m_state.runDuration = m_duration;
    beginRecordingEvaluation(m_state, header.motor);
    // The tables grow sample by sample: touching millions of entries at once would hold
    // up the window for as long as the memory takes to arrive.
    for (std::vector<float>* table : {&m_state.sampleActiveEnergy, &m_state.sampleReactiveEnergy}) {
        table->clear();
        table->reserve(m_sampleCount + 1);
        table->push_back(0); // index 0 is not used
    }
    m_plotter.reset(m_sampleCount);
    m_next = 1;
    m_last = {};
    m_lastElapsed = 0;

    if (trailer) {
        m_state.recordedMax = trailer->maxima;
        m_state.recordedMin = trailer->minima;
        fixScales();
    } else {
        // The extremes as a reception run keeps them, from an evaluation of every sample.
        m_state.recordedMax.fill(-100000.0f);
        m_state.recordedMin.fill(100000.0f);
        m_scan = std::make_unique<AppState>(m_state.dataFolder);
        beginRecordingEvaluation(*m_scan, header.motor);
        m_phase = Phase::Scanning;
    }
    return true;
}

void RecordingLoad::fixScales() {
    for (int c = 0; c < kCurveCount; ++c) {
        float minimum = 0, maximum = 100;
        if (c < kPowerFactorCurve) {
            minimum = m_state.recordedMin[curveInfo(c).place];
            maximum = m_state.recordedMax[curveInfo(c).place];
        } else if (c == kPowerFactorCurve) {
            maximum = 1;
        }
        CurveScale scale =
            ZBX_DS(m_cumulative, *m_cumulative[c], minimum, maximum, m_duration, m_state.timeGridStep);
        scale.unit = curveInfo(c).unit;
        if (c == kPowerFactorCurve) scale.top = 1.00001f;
        m_state.curveScales[c] = scale;
    }
    m_next = 1;
    m_phase = Phase::Plotting;
}

bool RecordingLoad::step(std::chrono::nanoseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (running()) {
        const bool ok = m_phase == Phase::Scanning ? scanBlock() : plotBlock();
        if (!ok) {
            cancel();
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (m_phase == Phase::Plotting) m_plotter.flush();
    return running();
}

bool RecordingLoad::scanBlock() {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, m_sampleCount - m_next + 1));
    if (!m_reader->readSamples(m_next - 1, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i, ++m_next) {
        const float elapsed = recordedSampleElapsed(m_next, m_sampleCount, m_duration);
        DerivedSample sample{};
        std::copy(m_block[i].begin(), m_block[i].end(), sample.begin());
        RawFrame raw = m_block[i];
        EvaluateRecordedSample(*m_scan, m_startTime + elapsed, m_startTime, elapsed, sample, raw);
        for (int p = 0; p < 12; ++p) {
            const float v = p == sample::P ? sample[p] : std::fabs(sample[p]);
            if (v > m_state.recordedMax[p]) m_state.recordedMax[p] = v;
            if (v < m_state.recordedMin[p]) m_state.recordedMin[p] = v;
        }
    }
    if (m_next > m_sampleCount) {
        m_scan.reset();
        fixScales();
    }
    return true;
}

bool RecordingLoad::plotBlock() {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, m_sampleCount - m_next + 1));
    if (!m_reader->readSamples(m_next - 1, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    AppState& s = m_state;
    for (std::size_t i = 0; i < count; ++i, ++m_next) {
        const std::uint64_t k = m_next;
        const float elapsed = recordedSampleElapsed(k, m_sampleCount, m_duration);
        std::copy(m_block[i].begin(), m_block[i].end(), s.currentSample.begin());
        m_last = EvaluateRecordedSample(s, m_startTime + elapsed, m_startTime, elapsed, s.currentSample,
                                        s.frameValues);
        s.sampleActiveEnergy.push_back(s.currentSample[sample::ActiveEnergy]); // at index k
        s.sampleReactiveEnergy.push_back(s.currentSample[sample::ReactiveEnergy]);
        const MotorOperatingPoint& point = s.operatingPoint;
        if (point.efficiency > s.efficiencyMax) s.efficiencyMax = point.efficiency;
        if (point.efficiency < s.efficiencyMin) s.efficiencyMin = point.efficiency;
        if (point.loadRate > s.loadRateMax) s.loadRateMax = point.loadRate;
        if (point.loadRate < s.loadRateMin) s.loadRateMin = point.loadRate;
        m_plotter.plot(k, curveYs(s.currentSample, point, s.curveScales),
                       motorCurvesDrawn(s.currentSample[sample::P], s));
    }
    m_lastElapsed = recordedSampleElapsed(m_next - 1, m_sampleCount, m_duration);
    if (m_next > m_sampleCount) finish();
    return true;
}

void RecordingLoad::finish() {
    m_plotter.flush();
    m_state.totalActiveEnergy = m_state.currentSample[sample::ActiveEnergy];
    m_state.totalReactiveEnergy = m_state.currentSample[sample::ReactiveEnergy];
    m_reader.reset();
    PrintCurveExtremes(m_cumulative, m_state);
    m_phase = Phase::Done;
}

void RecordingLoad::cancel() {
    m_reader.reset();
    m_scan.reset();
    if (running()) m_phase = Phase::Idle;
}

} // namespace keln

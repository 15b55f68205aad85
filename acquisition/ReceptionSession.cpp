#include "acquisition/ReceptionSession.h"

#include "acquisition/SampleDerivation.h"
#include "app/AppState.h"
#include "curves/LiveTrend.h"
#include "platform/Clock.h"

#include <algorithm>

namespace keln {

namespace {
// How far a manual run's last frame may be ahead of the duration on file. Four bytes
// rewritten this often cost nothing next to the samples.
constexpr float kDurationLagSeconds = 1.0f;
// Samples written at most in one go (9 KiB); a second of the line is 29.
constexpr std::size_t kBatchFrames = 256;
} // namespace

ReceptionSession::ReceptionSession(AppState& state, Clock& clock)
    : m_state(state), m_clock(&clock), m_reader(state.receiveBuffer, RunKind::Manual) {}

void ReceptionSession::arrive(const std::uint8_t* data, std::size_t count) {
    m_state.receiveBuffer.arrive(data, count);
}

void ReceptionSession::prepare(RunKind kind) {
    m_kind = kind;
    m_state.receiveBuffer.reset();
    m_reader = FrameReader(m_state.receiveBuffer, kind);
    resetRunStatistics(m_state);
    m_frames = 0;
    m_pending.clear();
    m_pending.reserve(kBatchFrames);
    m_lastFrameElapsed = 0;
    m_durationOnFile.reset();
    m_wiring.reset();
}

bool ReceptionSession::begin() {
    m_state.recordingPath = m_state.workingRecordingPath();
    m_state.runStartTime = static_cast<float>(m_clock->secondsSinceMidnight());
    m_monotonicStart = m_clock->monotonicSeconds();
    m_duration = m_state.runDuration;

    RecordingHeader header;
    header.startTime = m_state.runStartTime;
    header.duration = m_state.runDuration;
    header.motor = m_state.motor;
    header.ctRed = m_state.ctRed;
    header.ctBlue = m_state.ctBlue;
    header.ctYellow = m_state.ctYellow;
    if (m_writer.create(m_state.dataFolder.workingRecording()) && m_writer.writeHeader(header)) {
        if (m_trend) m_trend->clear();
        return true;
    }
    m_writer.close();
    return false;
}

double ReceptionSession::elapsedSeconds() const { return m_clock->monotonicSeconds() - m_monotonicStart; }

bool ReceptionSession::timeIsUp() const { return m_kind == RunKind::Timed && elapsedSeconds() >= m_duration; }

double ReceptionSession::secondsLeft() const { return std::max(0.0, m_duration - elapsedSeconds()); }

ReceptionSession::StepResult ReceptionSession::processNext() {
    StepResult result;
    if ((m_kind == RunKind::Manual && !m_state.keepReceiving) || timeIsUp()) {
        result.step = handOver() ? Step::Over : Step::WriteFailed;
        return result;
    }
    const std::optional<RawFrame> frame = m_reader.nextFrame();
    if (!frame) {
        if (!handOver()) result.step = Step::WriteFailed;
        return result;
    }

    m_state.frameValues = *frame;
    applyTransformerRatios(*frame, m_state.ctRatio, m_state.ptRatio, m_state.currentSample);
    RawFrame scaled;
    std::copy(m_state.currentSample.begin(), m_state.currentSample.begin() + 9, scaled.begin());
    m_pending.push_back(scaled);
    const double frameElapsed = elapsedSeconds();
    m_state.elapsedTime = static_cast<float>(frameElapsed);
    m_lastFrameElapsed = m_state.elapsedTime;
    // The first frame replaces the configured duration at once; after that, every
    // frame that has moved a second on.
    const bool durationDue =
        m_kind == RunKind::Manual &&
        (!m_durationOnFile || m_lastFrameElapsed - *m_durationOnFile >= kDurationLagSeconds);
    // The duration on file never runs ahead of the samples on file.
    if ((durationDue || m_pending.size() == kBatchFrames) && !handOver()) {
        result.step = Step::WriteFailed;
        return result;
    }
    if (durationDue) {
        if (!m_writer.rewriteDuration(m_lastFrameElapsed)) {
            result.step = Step::WriteFailed;
            return result;
        }
        m_durationOnFile = m_lastFrameElapsed;
    }
    const auto energySeconds = static_cast<float>(elapsedSeconds());
    const LiveFrameOutcome outcome =
        ProcessLiveFrame(m_state, energySeconds, m_state.currentSample, m_state.frameValues);
    if (outcome.errorNumber) {
        m_state.receiveFailed = true;
        result.step = Step::ReceiveError;
        result.errorNumber = outcome.errorNumber;
        return result;
    }
    // The transformer flags are read at every frame, as the ratios are: the settings
    // dialog may change them during the run.
    m_wiring.addFrame(scaled, {m_state.ctRed != 0, m_state.ctBlue != 0, m_state.ctYellow != 0}, frameElapsed);
    if (m_trend) m_trend->add(m_state.elapsedTime, liveCurveValues(m_state.currentSample, m_state));
    result.step = Step::Frame;
    result.lagging = outcome.lagging;
    return result;
}

bool ReceptionSession::handOver() {
    if (m_pending.empty()) return true;
    const bool ok = m_writer.appendSamples(m_pending.data(), m_pending.size());
    // A write cut short ends the run; the writer keeps the samples that reached the
    // file whole.
    if (ok) m_frames += m_pending.size();
    m_pending.clear();
    return ok;
}

bool ReceptionSession::finish(bool lineLost) {
    bool ok = handOver() && m_writer.appendTrailer(m_state.recordedMax, m_state.recordedMin);
    if (ok && (m_kind == RunKind::Manual || lineLost))
        ok = m_writer.rewriteDuration(m_lastFrameElapsed);
    if (m_kind == RunKind::Manual)
        m_state.keepReceiving = true;
    if (!ok) {
        m_writer.close();
        return false;
    }
    return m_writer.close();
}

void ReceptionSession::abandon() {
    handOver(); // what can still be written is kept; the run is over either way
    m_writer.close();
    if (m_kind == RunKind::Manual)
        m_state.keepReceiving = true;
}

} // namespace keln

#include "acquisition/ReceptionSession.h"

#include "acquisition/SampleDerivation.h"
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

ReceptionSession::ReceptionSession(RunState& run, const Settings& settings, const DataFolder& folder, Clock& clock)
    : m_run(run), m_settings(settings), m_folder(folder), m_clock(&clock), m_reader(run.receiveBuffer, RunKind::Manual) {}

void ReceptionSession::arrive(const std::uint8_t* data, std::size_t count) {
    m_run.receiveBuffer.arrive(data, count);
}

void ReceptionSession::prepare(RunKind kind) {
    m_kind = kind;
    m_run.receiveBuffer.reset();
    m_reader = FrameReader(m_run.receiveBuffer, kind);
    resetRunStatistics(m_run.statistics);
    m_frames = 0;
    m_pending.clear();
    m_pending.reserve(kBatchFrames);
    m_lastFrameElapsed = 0;
    m_durationOnFile.reset();
    m_wiring.reset();
}

bool ReceptionSession::begin(const MotorParameters& motor) {
    m_run.startTime = static_cast<float>(m_clock->secondsSinceMidnight());
    m_monotonicStart = m_clock->monotonicSeconds();
    m_duration = m_settings.runDuration;

    RecordingHeader header;
    header.startTime = m_run.startTime;
    header.duration = m_settings.runDuration;
    header.motor = motor;
    header.ctRed = m_settings.ctRed;
    header.ctBlue = m_settings.ctBlue;
    header.ctYellow = m_settings.ctYellow;
    if (m_writer.create(m_folder.workingRecording()) && m_writer.writeHeader(header)) {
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
    if ((m_kind == RunKind::Manual && !m_run.keepReceiving) || timeIsUp()) {
        result.step = handOver() ? Step::Over : Step::WriteFailed;
        return result;
    }
    const std::optional<RawFrame> frame = m_reader.nextFrame();
    if (!frame) {
        if (!handOver()) result.step = Step::WriteFailed;
        return result;
    }

    m_run.frameValues = *frame;
    applyTransformerRatios(*frame, m_settings.ctRatio, m_settings.ptRatio, m_run.currentSample);
    RawFrame scaled;
    std::copy(m_run.currentSample.begin(), m_run.currentSample.begin() + 9, scaled.begin());
    m_pending.push_back(scaled);
    const double frameElapsed = elapsedSeconds();
    m_run.elapsedTime = static_cast<float>(frameElapsed);
    m_lastFrameElapsed = m_run.elapsedTime;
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
        processLiveFrame(m_run.statistics, energySeconds, m_run.currentSample, m_run.frameValues);
    if (outcome.errorNumber) {
        m_run.receiveFailed = true;
        result.step = Step::ReceiveError;
        result.errorNumber = outcome.errorNumber;
        return result;
    }
    // The transformer flags are read at every frame, as the ratios are: the settings
    // dialog may change them during the run.
    m_wiring.addFrame(scaled, {m_settings.ctRed != 0, m_settings.ctBlue != 0, m_settings.ctYellow != 0}, frameElapsed);
    if (m_trend) m_trend->take(m_run.elapsedTime, m_run.currentSample);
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
    bool ok = handOver() && m_writer.appendTrailer(m_run.statistics.extremes.maxima, m_run.statistics.extremes.minima);
    if (ok && (m_kind == RunKind::Manual || lineLost))
        ok = m_writer.rewriteDuration(m_lastFrameElapsed);
    if (m_kind == RunKind::Manual)
        m_run.keepReceiving = true;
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
        m_run.keepReceiving = true;
}

} // namespace keln

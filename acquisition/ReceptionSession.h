#pragma once

#include "acquisition/FrameReader.h"
#include "acquisition/ReceiveBuffer.h"
#include "acquisition/SampleDerivation.h"
#include "acquisition/WiringCheck.h"
#include "base/Settings.h"
#include "platform/DataFolder.h"
#include "recording/RecordingFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keln {

class Clock;

// The state of a reception run: what the main window shows of it, and what its closing
// records take. Kept until the next run.
struct RunState {
    bool keepReceiving = true;
    bool receiveFailed = false;
    float startTime = 0;   // seconds since midnight
    float elapsedTime = 0; // s
    // The run's received bytes with its read and write cursors.
    ReceiveBuffer receiveBuffer;
    RawFrame frameValues{};
    DerivedSample currentSample{};
    RunStatistics statistics;
};

// Where a run's samples go besides the recording: the live trend.
class LiveSampleSink {
public:
    virtual ~LiveSampleSink() = default;
    // A run begins: the samples of the one before are gone.
    virtual void clear() = 0;
    // The next sample derived, at its elapsed time.
    virtual void take(float elapsedSeconds, const DerivedSample& sample) = 0;
};

// What a reception run does with the bytes it receives, apart from the port, the
// window and the questions: frames out of the receive buffer, scaled by the
// transformer ratios, written to the working file, derived with the run's statistics.
// The samples of frames that came in together go to the system in one write, at the
// latest when the receive buffer holds no further frame: a run never waits for the port
// with a sample it has not handed over, so a crash loses nothing it received. Elapsed
// time is monotonic; the recording's start time is the time of day. A manual run keeps
// the file's duration (record 2) within a second of its last frame, so a run cut short
// by a crash or a power loss still has its true length. Every frame derived also goes
// through the wiring check, which only looks.
class ReceptionSession {
public:
    // The settings are read as the run goes (the ratios and the connected clamps at every
    // frame: the settings dialog may change them during the run).
    ReceptionSession(RunState& run, const Settings& settings, const DataFolder& folder, Clock& clock);

    void setClock(Clock& clock) { m_clock = &clock; }
    // Every sample derived also goes into the trend, which a run's begin clears.
    void attachTrend(LiveSampleSink* trend) { m_trend = trend; }

    // A new run: empty receive buffer, statistics at their start values.
    void prepare(RunKind kind);
    // The working file is created with its header (the motor's data in it); the run's
    // time starts. False when the file cannot be written (see writeError()).
    bool begin(const MotorParameters& motor);

    // Bytes from the port.
    void arrive(const std::uint8_t* data, std::size_t count);
    // The line is gone: every frame received completely is still read.
    void lineEnded() { m_reader.lineEnded(); }

    enum class Step {
        Frame,        // a frame was recorded and derived
        Waiting,      // no complete frame yet
        Over,         // a manual run was stopped, or a timed run's time is up
        WriteFailed,  // the sample could not be written; writeError() says why
        ReceiveError, // the derivation failed; errorNumber says how
    };
    struct StepResult {
        Step step = Step::Waiting;
        int errorNumber = 0;
        bool lagging = false; // of a Frame: the power factor's suffix is "L"
    };
    // One pass of the run's loop.
    StepResult processNext();
    // The samples not yet written go to the system now; for a caller that leaves the
    // loop before processNext() said Waiting. False when they cannot be written.
    bool handOver();

    // Seconds since the run began, from the monotonic clock.
    double elapsedSeconds() const;
    // Whether a timed run has reached its end time.
    bool timeIsUp() const;
    // Seconds until a timed run's end time, 0 once it is reached.
    double secondsLeft() const;

    // The normal end: trailer, the duration in record 2 where the run's own length is
    // what counts (a manual run, or any run whose line was lost), file closed.
    bool finish(bool lineLost = false);
    // The file closed as it stands, without a trailer (a failed run, or the program ending).
    void abandon();

    RunKind kind() const { return m_kind; }
    // Frames whose samples are in the working file.
    std::uint64_t framesRecorded() const { return m_frames; }
    float lastFrameElapsed() const { return m_lastFrameElapsed; }
    const std::string& writeError() const { return m_writer.error(); }
    // What the frames of this run say about the wiring.
    const WiringCheck& wiring() const { return m_wiring; }

private:
    RunState& m_run;
    const Settings& m_settings;
    DataFolder m_folder;
    Clock* m_clock;
    RunKind m_kind = RunKind::Manual;
    FrameReader m_reader;
    RecordingWriter m_writer;
    WiringCheck m_wiring;
    LiveSampleSink* m_trend = nullptr;
    double m_monotonicStart = 0;
    double m_duration = 0; // a timed run's length, fixed at its start
    std::uint64_t m_frames = 0;
    std::vector<RawFrame> m_pending; // scaled samples derived but not yet written
    float m_lastFrameElapsed = 0;
    std::optional<float> m_durationOnFile; // what a manual run last wrote into record 2
};

} // namespace keln

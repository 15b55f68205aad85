#include "acquisition/InstrumentSimulator.h"
#include "acquisition/ReceptionSession.h"
#include "app/AppState.h"
#include "platform/Clock.h"
#include "recording/RecordingFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

// A run that is never finished, as when the program crashes or the power goes: the
// working file is all there is. A manual run's file must tell its true length.
TEST(ReceptionSession, TheFileKeepsAManualRunsDurationCurrent) {
    for (const RunKind kind : {RunKind::Manual, RunKind::Timed}) {
        SCOPED_TRACE(kind == RunKind::Manual ? "manual" : "timed");
        test::TempDir dir;
        AppState state{DataFolder(dir.path())};
        state.settings.runDuration = 30; // a timed run's length; not a manual run's
        FakeClock clock(3600);
        ReceptionSession session(state.run, state.settings, state.dataFolder, clock);
        session.prepare(kind);
        ASSERT_TRUE(session.begin(state.motor.parameters));

        InstrumentSimulator instrument{SimulationOptions{}};
        const auto recordedDuration = [&] {
            RecordingReader reader;
            EXPECT_TRUE(reader.open(state.dataFolder.workingRecording())) << reader.error();
            return reader.header().duration;
        };
        // 19.5 s of the line, a frame every 1/29 s.
        std::uint64_t frames = 0;
        for (int i = 1; i <= 565; ++i) {
            std::vector<std::uint8_t> bytes;
            instrument.appendNextFrame(bytes);
            session.arrive(bytes.data(), bytes.size());
            clock.advance(1.0 / 29);
            while (session.processNext().step == ReceptionSession::Step::Frame)
                ++frames;
            if (i % 50 == 0 && kind == RunKind::Manual) {
                const float lag = session.lastFrameElapsed() - recordedDuration();
                EXPECT_GE(lag, 0.0f) << i;
                EXPECT_LT(lag, 1.0f) << i;
            }
        }
        ASSERT_GT(session.lastFrameElapsed(), 19.3f);
        if (kind == RunKind::Manual) {
            EXPECT_GT(recordedDuration(), session.lastFrameElapsed() - 1.0f);
            EXPECT_LE(recordedDuration(), session.lastFrameElapsed());
        } else {
            EXPECT_EQ(recordedDuration(), 30.0f);
        }
        RecordingReader reader;
        ASSERT_TRUE(reader.open(state.dataFolder.workingRecording()));
        EXPECT_EQ(reader.completeness(), RecordingCompleteness::WithoutTrailer);
        EXPECT_GT(frames, 560u);
        EXPECT_EQ(reader.sampleCount(), frames);
        EXPECT_EQ(session.framesRecorded(), frames);
        session.abandon();
    }
}

// Frames that arrive together are written together, but every one of them is on file
// before the session waits for the line again: a crash then loses nothing received.
TEST(ReceptionSession, FramesThatArriveTogetherAreOnFileBeforeItWaits) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    FakeClock clock(3600);
    ReceptionSession session(state.run, state.settings, state.dataFolder, clock);
    session.prepare(RunKind::Manual);
    ASSERT_TRUE(session.begin(state.motor.parameters));
    SimulationOptions options;
    options.noise = 0.05f; // every frame its own
    InstrumentSimulator instrument{options};
    const auto onFile = [&] {
        RecordingReader reader;
        EXPECT_TRUE(reader.open(state.dataFolder.workingRecording())) << reader.error();
        return reader.sampleCount();
    };
    // The sample as the run shows it: its currents and voltages are what goes on file
    // (the powers it shows are derived).
    const auto shown = [&] {
        RawFrame f;
        std::copy_n(state.run.currentSample.begin(), f.size(), f.begin());
        return f;
    };
    std::vector<RawFrame> sent;
    std::uint64_t processed = 0;
    // More than one write's worth at once, then a few, then one.
    for (const int count : {700, 3, 1}) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i)
            instrument.appendNextFrame(bytes);
        session.arrive(bytes.data(), bytes.size());
        while (session.processNext().step == ReceptionSession::Step::Frame) {
            sent.push_back(shown());
            ++processed;
        }
        EXPECT_EQ(onFile(), processed);
        EXPECT_EQ(session.framesRecorded(), processed);
        clock.advance(0.5);
    }
    ASSERT_GT(processed, 700u); // the reader may still hold the last frame

    // A caller leaving the loop early hands over what it has taken.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 10; ++i)
        instrument.appendNextFrame(bytes);
    session.arrive(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(session.processNext().step, ReceptionSession::Step::Frame);
        sent.push_back(shown());
    }
    ASSERT_TRUE(session.handOver());
    EXPECT_EQ(onFile(), processed + 4);

    RecordingReader reader;
    ASSERT_TRUE(reader.open(state.dataFolder.workingRecording()));
    for (std::uint64_t k = 0; k < sent.size(); k += 37) {
        RawFrame sample;
        ASSERT_TRUE(reader.readSample(k, sample));
        for (const int place : {0, 1, 3, 4, 6, 7})
            EXPECT_EQ(sample[place], sent[k][place]) << k << " " << place;
    }
    session.abandon();
}

} // namespace
} // namespace keln

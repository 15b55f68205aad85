#include "acquisition/ReceptionSession.h"
#include "acquisition/InstrumentSimulator.h"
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
        state.runDuration = 30; // a timed run's length; not a manual run's
        FakeClock clock(3600);
        ReceptionSession session(state, clock);
        session.prepare(kind);
        ASSERT_TRUE(session.begin());

        InstrumentSimulator instrument{SimulationOptions{}};
        const auto recordedDuration = [&] {
            RecordingReader reader;
            EXPECT_TRUE(reader.open(state.dataFolder.workingRecording())) << reader.error();
            return reader.header().duration;
        };
        // 19.5 s of the line, a frame every 1/29 s.
        for (int i = 1; i <= 565; ++i) {
            std::vector<std::uint8_t> bytes;
            instrument.appendNextFrame(bytes);
            session.arrive(bytes.data(), bytes.size());
            clock.advance(1.0 / 29);
            while (session.processNext().step == ReceptionSession::Step::Frame) {
            }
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
        EXPECT_EQ(reader.sampleCount(), session.framesRecorded());
        session.abandon();
    }
}

} // namespace
} // namespace keln

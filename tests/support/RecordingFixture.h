#pragma once

#include "recording/RecordingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace keln::test {

// A recording file as a reception run leaves it: start at 10:00:00, all three
// transformers, the samples given, and the trailer (zero extremes) unless the run is
// to look cut short.
inline void writeRecording(const std::filesystem::path& path, const MotorParameters& motor,
                           const std::vector<RawFrame>& samples, float durationSeconds, bool trailer = true) {
    RecordingWriter w;
    ASSERT_TRUE(w.create(path)) << w.error();
    RecordingHeader h;
    h.startTime = 36000;
    h.duration = durationSeconds;
    h.motor = motor;
    h.ctRed = h.ctBlue = h.ctYellow = 1;
    ASSERT_TRUE(w.writeHeader(h));
    for (const RawFrame& s : samples)
        ASSERT_TRUE(w.appendSample(s));
    if (trailer) {
        ASSERT_TRUE(w.appendTrailer({}, {}));
    }
    ASSERT_TRUE(w.close());
}

} // namespace keln::test

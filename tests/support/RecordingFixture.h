#pragma once

#include "support/ExampleRecording.h"

#include <gtest/gtest.h>

#include <vector>

namespace keln::test {

// A recording file as a reception run leaves it: start at 10:00:00, all three
// transformers, the samples given, and the trailer (zero extremes) unless the run is
// to look cut short.
inline void writeRecording(const std::filesystem::path& path, const MotorParameters& motor,
                           const std::vector<RawFrame>& samples, float durationSeconds, bool trailer = true) {
    RecordingHeader h = exampleHeader(durationSeconds, 36000);
    h.motor = motor;
    std::optional<RecordingTrailer> zeros;
    if (trailer) zeros.emplace();
    ASSERT_TRUE(writeRecordingFile(
        path, h, samples.size(), [&samples](std::uint64_t k) { return samples[k - 1]; }, zeros));
}

} // namespace keln::test

#pragma once

#include "recording/RecordingFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

// The example motor's recordings, for the tests and the benchmarks alike (no test
// framework needed).
namespace keln::test {

// Writes a recording of n samples through a buffered stream: the program's own writer
// hands every sample to the system at once, too slow for fixtures of millions.
// sampleAt(k) gives sample k (from 1); the trailer follows when given.
inline bool writeRecordingFile(const std::filesystem::path& path, const RecordingHeader& header,
                               std::uint64_t n, const std::function<RawFrame(std::uint64_t)>& sampleAt,
                               const std::optional<RecordingTrailer>& trailer) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto put = [&out](float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                               static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
        out.write(bytes, 4);
    };
    put(header.startTime);
    put(header.duration);
    for (float v : header.motor.values())
        put(v);
    put(header.ctRed);
    put(header.ctBlue);
    put(header.ctYellow);
    for (std::uint64_t k = 1; k <= n; ++k)
        for (float v : sampleAt(k))
            put(v);
    if (trailer) {
        for (float v : trailer->maxima)
            put(v);
        for (float v : trailer->minima)
            put(v);
    }
    return static_cast<bool>(out.flush());
}

// A motor of 7.5 kW with a no-load power of 0.45 kW.
inline MotorParameters exampleMotor() {
    return {4, 7.5f, 15.4f, 87, 6.2f, 0.45f, 380};
}

// The example motor's header with all three transformers connected.
inline RecordingHeader exampleHeader(float durationSeconds, float startTime = 0) {
    RecordingHeader h;
    h.startTime = startTime;
    h.duration = durationSeconds;
    h.motor = exampleMotor();
    h.ctRed = h.ctBlue = h.ctYellow = 1;
    return h;
}

// Closing records whose extremes span 0..400, the power factor's 0..1.
inline RecordingTrailer wideTrailer() {
    RecordingTrailer t;
    t.maxima.fill(400);
    t.minima.fill(0);
    t.maxima[sample::PF] = 1;
    return t;
}

// One sample: three channels of the current (A) at 380 V sharing the active power (kW).
inline RawFrame balancedSample(float currentA, float powerKw) {
    const float p = powerKw / 3;
    return {currentA, 380, p, currentA, 380, p, currentA, 380, p};
}

} // namespace keln::test

#pragma once

#include "base/MotorParameters.h"
#include "recording/RecordingFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace keln {

struct TransformerFlags {
    std::int16_t red = 0;
    std::int16_t blue = 0;
    std::int16_t yellow = 0;
    bool operator==(const TransformerFlags&) const = default;
};

// The header's transformer flags (records 10 to 12) rounded to whole numbers, halves
// to even. Nothing unless each is 0 or 1: anything else is not a recording of this
// program, and its flags must not reach the settings file.
std::optional<TransformerFlags> transformerFlagsOf(const RecordingHeader& header);

// What the Open command takes from a recording.
struct OpenedRecording {
    MotorParameters motor;
    TransformerFlags flags;
};

// Reads and checks the header of the recording at path. Nothing, with a Chinese reason
// in error, when the file cannot be read, is too short for a header or carries
// transformer flags other than 0 and 1. Motor values that are no number come as 0.
std::optional<OpenedRecording> readRecordingForOpen(const std::filesystem::path& path, std::string& error);

} // namespace keln

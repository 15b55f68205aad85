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

// The header's transformer flags (records 10 to 12). Nothing unless each is exactly 0 or
// 1, as every run writes them: anything else is not a recording of this program, and its
// flags must not reach the settings file.
std::optional<TransformerFlags> transformerFlagsOf(const RecordingHeader& header);

// What the Open command takes from a recording.
struct OpenedRecording {
    MotorParameters motor;
    TransformerFlags flags;
    // A damaged file's header may be as damaged as its end: the Open command asks before
    // taking it over.
    RecordingCompleteness completeness = RecordingCompleteness::Complete;
    std::uint64_t fileBytes = 0;
};

// Reads and checks the header of the recording at path. Nothing, with a Chinese reason
// in error, when the file cannot be read, is too short for a header or holds a header
// no recording has (implausibleHeaderReason).
std::optional<OpenedRecording> readRecordingForOpen(const std::filesystem::path& path, std::string& error);

// The question before a damaged file's header is taken over: what is damaged and what
// opening it would change.
std::string damagedOpenQuestion(const std::filesystem::path& path, const OpenedRecording& opened);

} // namespace keln

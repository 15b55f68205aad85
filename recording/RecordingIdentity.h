#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace keln {

// What tells one recording file from another of the same length: its size, its
// modification time and its header bytes (start time, duration, motor data, transformer
// flags). Taken when a load reads the file, compared before the file is read again for
// the results of that load.
struct RecordingIdentity {
    std::uint64_t bytes = 0;
    std::filesystem::file_time_type modified{};
    std::array<unsigned char, 48> header{};
    bool operator==(const RecordingIdentity&) const = default;
};

// The file's identity as it is now; nothing when it cannot be read.
std::optional<RecordingIdentity> recordingIdentity(const std::filesystem::path& path);

} // namespace keln

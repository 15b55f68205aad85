#pragma once

#include <filesystem>
#include <string>

namespace keln {

struct CopyResult {
    enum class Status {
        Copied,        // the destination now holds the source's bytes
        SameFile,      // source and destination are one file: nothing to do, nothing touched
        SourceMissing, // run-time error 53: there is no file at the source
        Failed,        // the destination is as it was before; message says why
    };
    Status status = Status::Failed;
    std::string message; // Chinese, for the user; empty on success

    bool ok() const { return status == Status::Copied || status == Status::SameFile; }
};

// Copies source to destination byte for byte, replacing an existing destination.
// The bytes go to a temporary file beside the destination (a ReplacementFile), are
// flushed to the disk and only then take the destination's name, so a copy that fails
// midway (full disk, vanished folder) leaves the old destination whole, and a copy
// killed midway leaves a file that the next write in that folder removes.
// Copying a file onto itself, under whatever spelling of its path, leaves it untouched.
CopyResult FileCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace keln

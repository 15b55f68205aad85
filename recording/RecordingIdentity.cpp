#include "recording/RecordingIdentity.h"

#include "platform/AtomicFile.h"

#include <cstdio>
#include <system_error>

namespace keln {

std::optional<RecordingIdentity> recordingIdentity(const std::filesystem::path& path) {
    RecordingIdentity id;
    std::error_code ec;
    id.bytes = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    id.modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    std::FILE* file = openFile(path, "rb");
    if (!file) return std::nullopt;
    // A file shorter than a header keeps zeros past its end: its size tells it apart.
    std::fread(id.header.data(), 1, id.header.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return id;
}

} // namespace keln

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keln {

// What a later start of the program sends to the running copy: four bytes of length
// (most significant first), then the file's path, byte for byte, absolute. Nothing is
// trimmed or cut, so the file opened is the file named.
inline constexpr std::size_t kHandOverHeaderSize = 4;
// Longer than any path a system allows; a request beyond it is refused unread.
inline constexpr std::size_t kHandOverMaxPath = 4096;

std::string encodeHandOverRequest(std::string_view path);

struct HandOverRequest {
    enum class Status {
        Incomplete, // more bytes are to come
        Complete,   // path holds the file; empty only brings the program forward
        Refused,    // too long, not absolute, a zero byte, or bytes beyond the request
    };
    Status status = Status::Incomplete;
    std::string path;
};

// Reads the request from the bytes received so far.
HandOverRequest parseHandOverRequest(std::string_view received);

// Whether path names a file from the root (Windows: a drive or a share), so that it
// does not depend on the folder the running copy works in.
bool isAbsoluteHandOverPath(std::string_view path);

} // namespace keln

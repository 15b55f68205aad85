#include "platform/HandOverRequest.h"

#include <cstdint>

namespace keln {

std::string encodeHandOverRequest(std::string_view path) {
    const auto size = static_cast<std::uint32_t>(path.size());
    std::string bytes;
    bytes.reserve(kHandOverHeaderSize + path.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((size >> shift) & 0xFFu));
    bytes.append(path);
    return bytes;
}

bool isAbsoluteHandOverPath(std::string_view path) {
#ifdef _WIN32
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    // A share (\\server\folder) or a drive with its root (C:\).
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
    const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && separator(path[2]);
#else
    return !path.empty() && path.front() == '/';
#endif
}

HandOverRequest parseHandOverRequest(std::string_view received) {
    using Status = HandOverRequest::Status;
    if (received.size() < kHandOverHeaderSize) return {};
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < kHandOverHeaderSize; ++i)
        size = (size << 8) | static_cast<unsigned char>(received[i]);
    if (size > kHandOverMaxPath) return {Status::Refused, {}};
    const std::string_view rest = received.substr(kHandOverHeaderSize);
    if (rest.size() < size) return {};
    if (rest.size() > size) return {Status::Refused, {}};
    if (rest.find('\0') != std::string_view::npos) return {Status::Refused, {}};
    if (size > 0 && !isAbsoluteHandOverPath(rest)) return {Status::Refused, {}};
    return {Status::Complete, std::string(rest)};
}

} // namespace keln

#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace keln {

// Writes the whole file or nothing: the bytes go to a temporary file beside the
// target, are flushed to the disk, and the temporary file then replaces the target.
// A crash or a full disk leaves the old file as it was.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error);

// Reads a whole file; false with a reason when it cannot be read.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error);

// fopen for a path that may hold any characters (wide names on Windows), for regular
// files only: a named pipe, a device or a folder is refused without waiting on it (a
// pipe without a writer would hold the program forever). On failure: nullptr, errno as
// fopen leaves it for a system error, and the reason (Chinese) in *error when given.
std::FILE* openFile(const std::filesystem::path& path, const char* mode, std::string* error = nullptr);

// Sets the length of an open file, its buffer flushed first; false when either fails.
bool truncateOpenFile(std::FILE* file, std::uint64_t bytes);

} // namespace keln

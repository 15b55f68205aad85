#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace keln {

// Writes the whole file or nothing, through a ReplacementFile: a crash or a full disk
// leaves the old file as it was. *error holds the reason alone (Chinese), for the caller
// to say with the target's name.
// A target that is source (the file the bytes come from) is refused.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         const std::filesystem::path& source = {});

// Why something of this type cannot be opened as a file (Chinese); empty for a regular file.
std::string notRegularReason(std::filesystem::file_type type);

// The system's reason for an error number, in Chinese where a user must act on it.
std::string systemReason(int code);
std::string systemReason(const std::error_code& ec);

// Makes writing past the system's file-size limit fail (EFBIG) instead of ending the
// program, so that the writers see it, say so and remove their unfinished files.
void ignoreFileSizeSignal();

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

#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace keln::test {

// Makes an existing file the given length without writing the bytes (a sparse file
// where the file system has them), so a recording of gigabytes costs no disk.
// False when the file system refuses.
inline bool extendSparse(const std::filesystem::path& path, std::uint64_t bytes) {
#ifdef _WIN32
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD unused = 0;
    // NTFS zero-fills a plain file when it grows; other file systems only take the length.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes);
    const bool extended = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return extended;
#else
    std::error_code ec;
    std::filesystem::resize_file(path, bytes, ec);
    return !ec;
#endif
}

} // namespace keln::test

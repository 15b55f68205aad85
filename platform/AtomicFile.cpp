#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keln {

namespace {
void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}
} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
    std::filesystem::path temp = target;
    temp += ".tmp";
#ifndef _WIN32
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, std::strerror(errno));
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        setError(error, std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
#else
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            setError(error, "write failed");
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
#endif
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        setError(error, ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, std::strerror(errno));
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, "read failed");
        return false;
    }
    return true;
}

bool truncateOpenFile(std::FILE* file, std::uint64_t bytes) {
    const bool flushed = std::fflush(file) == 0; // truncated all the same: that is the point
#ifdef _WIN32
    const bool cut = _chsize_s(_fileno(file), static_cast<__int64>(bytes)) == 0;
#else
    const bool cut = ::ftruncate(::fileno(file), static_cast<off_t>(bytes)) == 0;
#endif
    return flushed && cut;
}

} // namespace keln

#pragma once

#ifdef _WIN32

namespace keln::test {
// Why the tests of a full disk do not run on Windows.
inline constexpr const char* kNoFileSizeLimit =
    "Windows has no per-process file size limit to stand in for a full disk";
} // namespace keln::test

#else

#include <csignal>

#include <sys/resource.h>

namespace keln::test {

// While it lives, writes beyond the given file size fail (EFBIG) as on a full disk.
// The tests run as root, so a read-only folder would not stop them.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace keln::test

#endif

#pragma once

#ifdef _WIN32

namespace keln::test {
// Why the tests of a pipe in a file's place do not run on Windows.
inline constexpr const char* kNoNamedPipes =
    "Windows keeps named pipes apart (\\\\.\\pipe\\): none can take a file's place in a folder";
} // namespace keln::test

#else

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keln::test {

// A named pipe with no writer at the given path. A reader that opens it would wait
// forever; so that a test of that fault fails instead of hanging, the pipe is given a
// writer for a moment after a few seconds, which lets a waiting reader go on to an
// empty read. Code that leaves the pipe alone never notices.
class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path) : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(3), [this] { return m_finished; })) return;
            lock.unlock();
            while (true) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK); // fails while no one reads
                if (fd >= 0) ::close(fd);
                lock.lock();
                if (m_done.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_finished; }))
                    return;
                lock.unlock();
            }
        });
    }
    ~NamedPipe() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return m_made; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watchdog;
};

} // namespace keln::test

#endif

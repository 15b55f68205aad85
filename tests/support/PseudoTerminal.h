#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <vector>

namespace keln::test {

// Why the tests of the serial line do not run on Windows.
inline constexpr const char* kNoPseudoTerminal =
    "Windows has no pseudo-terminal to stand in for the instrument: a COMn port there is a device "
    "or the pair of a null-modem driver, neither of which a test can make";

// None on Windows: a test that uses one without skipping fails.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const {
        ADD_FAILURE() << kNoPseudoTerminal;
        return m_path;
    }
    void write(const std::vector<std::uint8_t>&) { ADD_FAILURE() << kNoPseudoTerminal; }
    std::string readAvailable() {
        ADD_FAILURE() << kNoPseudoTerminal;
        return {};
    }
    void closeMaster() { ADD_FAILURE() << kNoPseudoTerminal; }

private:
    std::string m_path;
};

} // namespace keln::test

#else

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace keln::test {

// A pseudo-terminal pair: the program opens the slave as its serial port, the test
// writes the instrument's bytes into the master. The test keeps the slave open too,
// so the line outlives the program closing its port between runs.
class PseudoTerminal {
public:
    PseudoTerminal() {
        termios raw{};
        cfmakeraw(&raw);
        cfsetispeed(&raw, B9600);
        cfsetospeed(&raw, B9600);
        if (openpty(&m_master, &m_slave, nullptr, &raw, nullptr) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        else
            m_path = ttyname(m_slave);
    }
    ~PseudoTerminal() {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return m_path; }

    void write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
    }

    // What the program has written to the slave so far, without waiting for more.
    std::string readAvailable() {
        std::string text;
        char buffer[4096];
        for (;;) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // The line vanishes, as when a USB adapter is pulled out.
    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace keln::test

#endif

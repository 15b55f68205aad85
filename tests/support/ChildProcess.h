#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace keln::test {

// A real program started in the background, its standard output and error caught in
// files. Environment changes apply to it alone: "NAME=value" sets, "NAME" unsets.
// Still running at the end of the test, it is killed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string out = (m_capture / "out").string(), err = (m_capture / "err").string();
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const std::string& e : environment) {
                const auto eq = e.find('=');
                if (eq == std::string::npos)
                    ::unsetenv(e.c_str());
                else
                    ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int r = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(r, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (m_pid < 0) ADD_FAILURE() << "fork failed";
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(m_pid, SIGKILL);
            wait(std::chrono::seconds(30));
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && !m_status; }

    // The raw wait status once the process has ended, or nothing within the time.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else if (std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    std::string out() const { return read("out"); }
    std::string err() const { return read("err"); }

private:
    std::string read(const char* name) const {
        std::ifstream in(m_capture / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir m_capture;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Asks again until the condition holds or the time is up.
template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace keln::test

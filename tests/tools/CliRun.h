#pragma once

#include "platform/DataFolder.h"
#include "support/TempDir.h"
#include "tools/CommandLineQuoting.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace keln::test {

struct CliResult {
    int status = -1;
    std::string out, err;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef _WIN32

// The real keln-cli: the one the environment names, else the one beside the tests.
inline std::string cliPath() {
    const char* path = std::getenv("KELN_CLI");
    if (path && *path) return path;
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return pathToUtf8(std::filesystem::path(self).parent_path() / "keln-cli.exe");
}

// Runs keln-cli with the arguments (UTF-8, handed over as wide text as a Windows shell
// does), capturing standard output, standard error and the exit status.
inline CliResult runCli(const std::vector<std::string>& args) {
    TempDir capture;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const char* name) {
        return CreateFileW((capture / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = create("out"), err = create("err");
    std::wstring command;
    cli::appendQuotedArgument(command, pathFromUtf8(cliPath()).native());
    for (const std::string& a : args) {
        command += L' ';
        cli::appendQuotedArgument(command, pathFromUtf8(a).native());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    CliResult r;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) r.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    r.out = readText(capture / "out");
    r.err = readText(capture / "err");
    return r;
}

#else

// The real keln-cli: the one ctest names, else the one built beside the tests.
inline std::string cliPath() {
    const char* path = std::getenv("KELN_CLI");
    return path && *path ? path : KELN_CLI_PATH;
}

// Runs keln-cli with the arguments, capturing standard output, standard error and
// the exit status.
inline CliResult runCli(const std::vector<std::string>& args) {
    TempDir capture;
    std::string command = "'" + cliPath() + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " >'" + (capture / "out").string() + "' 2>'" + (capture / "err").string() + "'";
    CliResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(capture / "out");
    r.err = readText(capture / "err");
    return r;
}

// Runs a shell line (a limit or a redirection around keln-cli), its stderr caught.
// Ended by a signal, the status is -1.
inline CliResult runShell(const std::string& line, const std::filesystem::path& capture) {
    const std::string command = line + " 2>'" + (capture / "err").string() + "'";
    const int raw = std::system(command.c_str());
    CliResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readText(capture / "err");
    return r;
}

#endif

inline std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator && separator != '\n') parts.push_back("");
    return parts;
}

} // namespace keln::test

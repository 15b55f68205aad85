#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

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

#pragma once

#include <string>
#include <vector>

namespace keln::cli {

// One sub-command of keln-cli. run() gets the arguments after the command's name and
// returns the exit status; errors go to stderr.
struct CliCommand {
    const char* name;
    const char* summary; // one line for --help
    int (*run)(const std::vector<std::string>& args);
};

} // namespace keln::cli

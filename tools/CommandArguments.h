#pragma once

#include "motor/EconomicSettings.h"
#include "tools/AdviceOptions.h"

#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace keln::cli {

// What the commands that evaluate recordings take: the evaluation's settings, the
// advice's options where the command gives advice, --format, --out where it writes a
// file, and the operands (recordings, a folder).
struct CommandArguments {
    std::vector<std::string> operands;
    EconomicSettings settings;
    AdviceOptions advice;
    std::string format; // empty: not given
    std::string output; // empty: not given
};

struct ArgumentRules {
    const char* command;
    void (*printUsage)(std::FILE*);
    std::vector<std::string> formats;
    bool advice = false;
    bool output = false;
    std::size_t maxOperands = std::numeric_limits<std::size_t>::max();
};

// Reads args under rules. Nothing when the command goes on; otherwise the exit status it
// ends with: 0 after --help (the usage on stdout), 2 after a bad option or value (named
// on stderr, the usage after it).
std::optional<int> parseCommandArguments(const std::vector<std::string>& args, const ArgumentRules& rules,
                                         CommandArguments& parsed);

} // namespace keln::cli

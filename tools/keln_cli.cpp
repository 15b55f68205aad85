// keln-cli: the command-line companion of the KELN program.
#include "tools/CliCommand.h"
#include "tools/ExportCommand.h"
#include "tools/InfoCommand.h"
#include "tools/MotorlibCommand.h"
#include "tools/ReportCommand.h"
#include "tools/SimulateCommand.h"
#include "tools/VerdictCommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace keln::cli {
namespace {

// Sub-commands, each in a file of its own.
const CliCommand kCommands[] = {
    {nullptr, nullptr, nullptr}, // keeps the table non-empty; skipped below
    {"simulate", "send an instrument's frames to a pseudo-terminal, device or file", runSimulate},
    {"info", "show a recording's header, number of samples and completeness", runInfo},
    {"export", "write a recording's evaluated samples as CSV", runExport},
    {"report", "write the printed test report of a recording as PDF", runReport},
    {"motorlib", "build the motor library files from a CSV table, or dump them", runMotorlib},
    {"verdict", "evaluate whether recorded motors run economically", runVerdict},
};

void printUsage(std::FILE* out) {
    std::fputs("usage: keln-cli <command> [options]\n\ncommands:\n", out);
    for (const CliCommand& c : kCommands)
        if (c.name)
            std::fprintf(out, "  %-12s %s\n", c.name, c.summary);
    std::fputs("\noptions:\n"
               "  --help       show this help\n"
               "  --version    show the program version\n",
               out);
}

} // namespace
} // namespace keln::cli

int main(int argc, char* argv[]) {
    using namespace keln::cli;
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("keln-cli %s\n", KELN_VERSION);
        return 0;
    }
    for (const CliCommand& c : kCommands)
        if (c.name && command == c.name)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "keln-cli: unknown command '%s'\n\n", command.c_str());
    printUsage(stderr);
    return 2;
}

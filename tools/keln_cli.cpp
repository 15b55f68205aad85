// keln-cli: the command-line companion of the KELN program.
#include "tools/CliCommand.h"
#include "tools/CliProcess.h"
#include "tools/CompareCommand.h"
#include "tools/ExportCommand.h"
#include "tools/InfoCommand.h"
#include "tools/MotorlibCommand.h"
#include "tools/SimulateCommand.h"
#include "tools/SurveyCommand.h"
#include "tools/VerdictCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace keln::cli {
namespace {

#ifdef KELN_CLI_REPORT
// The report's PDF is drawn with Qt: a program of its own, installed beside keln-cli,
// draws it, so that the other commands start without loading Qt's libraries.
int runReport(const std::vector<std::string>& args) {
    return runProgramBeside("keln-report", args, "report");
}
#endif

// Sub-commands, each in a file of its own.
const CliCommand kCommands[] = {
    {nullptr, nullptr, nullptr}, // keeps the table non-empty; skipped below
    {"simulate", "send an instrument's frames to a pseudo-terminal, device or file", runSimulate},
    {"info", "show a recording's header, number of samples and completeness", runInfo},
    {"export", "write a recording's evaluated samples as CSV", runExport},
#ifdef KELN_CLI_REPORT
    {"report", "write the printed test report of a recording as PDF", runReport},
#endif
    {"motorlib", "build the motor library files from a CSV table, or dump them", runMotorlib},
    {"verdict", "evaluate whether recorded motors run economically", runVerdict},
    {"compare", "set a recording before a change against one after it", runCompare},
    {"survey", "evaluate every recording in a folder, with replacement advice", runSurvey},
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
#ifndef KELN_CLI_REPORT
    std::fputs("\nThis keln-cli is built without Qt: it has no report command (the report's\n"
               "PDF is drawn with Qt). The program's own keln-cli has it.\n",
               out);
#endif
}

} // namespace
} // namespace keln::cli

namespace keln::cli {
namespace {

int dispatch(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string& command = args[1];
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("keln-cli %s\n", KELN_VERSION);
        return 0;
    }
    for (const CliCommand& c : kCommands)
        if (c.name && command == c.name) return c.run(std::vector<std::string>(args.begin() + 2, args.end()));
    printError("keln-cli: unknown command '%s'\n\n", command.c_str());
    printUsage(stderr);
    return 2;
}

} // namespace
} // namespace keln::cli

int main(int argc, char* argv[]) {
    using namespace keln::cli;
    const std::vector<std::string> args = programArguments(argc, argv);
    std::string program = "keln-cli";
    for (const CliCommand& c : kCommands)
        if (c.name && args.size() >= 2 && args[1] == c.name) program += " " + args[1];
    const std::vector<std::string> rest(args.begin() + std::min<std::size_t>(args.size(), 2), args.end());
    return runGuarded(program, firstFileArgument(rest), [&] { return dispatch(args); });
}

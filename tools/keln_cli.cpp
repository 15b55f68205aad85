// keln-cli: the command-line companion of the KELN program.
#include "tools/CliCommand.h"
#include "tools/ExportCommand.h"
#include "tools/InfoCommand.h"
#include "tools/MotorlibCommand.h"
#ifdef KELN_CLI_REPORT
#include "tools/ReportCommand.h"
#endif
#include "tools/SimulateCommand.h"
#include "tools/VerdictCommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs
#endif

namespace keln::cli {
namespace {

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

#ifdef _WIN32
std::string utf8FromWide(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back(); // the terminating zero
    return out;
}

// main()'s narrow arguments are in the system's ANSI code page, which cannot hold every
// name (a Chinese file name on a Western system turns into question marks): the wide
// command line is taken instead and carried as UTF-8, as paths are everywhere else.
std::vector<std::string> utf8Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

UINT g_consoleOutputCodePage = 0;

void restoreConsoleOutputCodePage() {
    SetConsoleOutputCP(g_consoleOutputCodePage);
}

// Messages are UTF-8: a console shows them as such only when told, and is given back its
// own code page at the end. Output is binary, so a CSV or a listing has the same bytes
// (line ends included) as on every other system.
void prepareOutput() {
    g_consoleOutputCodePage = GetConsoleOutputCP();
    if (g_consoleOutputCodePage != 0 && g_consoleOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsoleOutputCodePage);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
#endif

} // namespace
} // namespace keln::cli

int main(int argc, char* argv[]) {
    using namespace keln::cli;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    prepareOutput();
    const std::vector<std::string> args = utf8Arguments();
#else
    const std::vector<std::string> args(argv, argv + argc);
#endif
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
    std::fprintf(stderr, "keln-cli: unknown command '%s'\n\n", command.c_str());
    printUsage(stderr);
    return 2;
}

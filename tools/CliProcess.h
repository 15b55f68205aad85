#pragma once

#include <functional>
#include <string>
#include <vector>

namespace keln::cli {

// The program's arguments as UTF-8, the program's name first. On Windows they are taken
// from the wide command line (the narrow ones lose every character outside the ANSI code
// page) and the console is set up for UTF-8 messages and binary output.
std::vector<std::string> programArguments(int argc, char* argv[]);

// Runs the program `name` that is installed beside this one with `args`, sharing this
// process's standard input, output and error, and returns its exit status; where the
// system allows it the program takes this process's place. A program that cannot be
// started is reported on stderr under `command` and gives 1.
int runProgramBeside(const char* name, const std::vector<std::string>& args, const char* command);

// Runs one command at the program's boundary and gives its exit status. A failed
// allocation ends it with "内存不足" and the file it was working on (subject, when
// known); standard output that could not be written whole (a full disk, a closed pipe)
// is an error named on stderr. A file-size limit shows as a failed write (see
// ignoreFileSizeSignal), which the writers clean up after.
int runGuarded(const std::string& program, const std::string& subject, const std::function<int()>& command);

// Writes a message to stderr as fprintf does, with every control character and every byte
// that is not UTF-8 in it (a file name may hold an escape sequence a terminal would obey,
// or a line break that would forge a line) written as \xNN; the line breaks that end it
// stay.
void printError(const char* format, ...)
#if defined(__GNUC__) && !defined(_WIN32)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The first argument that is not an option and names something that exists: the file a
// command works on, where it has one.
std::string firstFileArgument(const std::vector<std::string>& args);

} // namespace keln::cli

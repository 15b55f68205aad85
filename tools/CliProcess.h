#pragma once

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

} // namespace keln::cli

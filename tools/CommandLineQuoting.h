#pragma once

#include <string>

namespace keln::cli {

// Appends one argument to a Windows command line so that CommandLineToArgvW and the C
// runtime split it back as it was: bare when it holds no blank or quote, else in quotes,
// with backslashes doubled only where a quote follows them. Plain text handling, so that
// it is tested on every system.
inline void appendQuotedArgument(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

} // namespace keln::cli

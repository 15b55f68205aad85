#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace keln::test {

// The text of a PDF file as poppler's pdftotext extracts it (what a reader finds when
// searching), page by page separated by form feeds; empty when it cannot be read.
inline std::string pdfText(const std::filesystem::path& pdf) {
    TempDir dir;
    const auto out = dir / "text.txt";
    const std::string command = "pdftotext -enc UTF-8 '" + pdf.string() + "' '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number of pages, counted from the form feeds pdftotext ends each page with.
inline int pdfPages(const std::string& text) {
    int pages = 0;
    for (char c : text)
        pages += c == '\f';
    return pages;
}

} // namespace keln::test

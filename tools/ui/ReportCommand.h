#pragma once

#include <string>
#include <vector>

namespace keln::cli {

// keln-cli report: the printed test report of a recording as one PDF file.
int runReport(const std::vector<std::string>& args);

} // namespace keln::cli

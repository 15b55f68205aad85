#pragma once

#include <string>
#include <vector>

namespace keln::cli {

int runCompare(const std::vector<std::string>& args);

} // namespace keln::cli

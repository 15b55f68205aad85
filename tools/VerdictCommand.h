#pragma once

#include <string>
#include <vector>

namespace keln::cli {

int runVerdict(const std::vector<std::string>& args);

} // namespace keln::cli

#pragma once

#include <string>
#include <vector>

namespace keln::cli {

int runExport(const std::vector<std::string>& args);

} // namespace keln::cli

#pragma once

#include <string>
#include <vector>

namespace keln::cli {

int runSurvey(const std::vector<std::string>& args);

} // namespace keln::cli

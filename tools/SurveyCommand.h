#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace keln::cli {

int runSurvey(const std::vector<std::string>& args);

// The recordings (*.KLN, any case) in folder and its subfolders, in the order of their
// paths; a subfolder that cannot be listed is in problems with its reason. Links to
// folders are not followed, so that a link back up cannot loop.
struct SurveyFiles {
    std::vector<std::filesystem::path> recordings;
    std::vector<std::pair<std::filesystem::path, std::string>> problems;
};
SurveyFiles surveyFiles(const std::filesystem::path& folder);

} // namespace keln::cli

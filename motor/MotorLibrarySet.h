#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace keln {

// The library's three files belong together: a model's line in the index names its
// record in the data file by code, and the categories name index lines. A library built
// by this program carries a fourth file, the set's list (KLSET.txt): the length and a
// checksum of each of the three. A library from elsewhere has none and is read as it
// is; a list left over from an earlier library, none of whose files it matches, is one
// of those too (the user put in another whole set).

// Writes the three files as one set: each into a file of its own beside its target, and
// only when all are complete on the disk do they take the targets' names, the set's list
// first. A failure before that leaves the old library as it was; a rename that fails
// after the first (rare: no room is needed) leaves files the readers refuse as a mixed
// set. False with a Chinese message naming the user's file.
bool writeMotorLibrarySet(const std::filesystem::path& folder, std::string_view categories,
                          std::string_view index, std::string_view data, std::string& error,
                          const std::filesystem::path& source = {});

// Why the library files in the folder cannot be read as one set (Chinese, naming the
// files): some of them match the set's list and others do not, or the list is damaged.
// Empty when they can; files that do not exist are left to the readers to report.
std::string motorLibrarySetProblem(const std::filesystem::path& folder);

} // namespace keln

#pragma once

#include "FuzzSupport.h"

#include "motor/MotorLibraryCsv.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace keln::fuzz {

inline std::string withoutEdgeBlanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    return first == std::string_view::npos
               ? std::string()
               : std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// The rows in the order the library files keep them: categories in the order they
// first appear, each category's models together in their order.
inline std::vector<MotorLibraryRow> groupedByCategory(const std::vector<MotorLibraryRow>& rows) {
    std::vector<std::string> order;
    for (const MotorLibraryRow& row : rows)
        if (std::find(order.begin(), order.end(), row.category) == order.end()) order.push_back(row.category);
    std::vector<MotorLibraryRow> grouped;
    for (const std::string& category : order)
        for (const MotorLibraryRow& row : rows)
            if (row.category == category) grouped.push_back(row);
    return grouped;
}

// Builds the three library files for the rows into a folder of its own and reads the
// table back from them. False when the builder refuses the rows.
inline bool buildAndReadBack(const std::vector<MotorLibraryRow>& rows, const char* folderName,
                             std::vector<MotorLibraryRow>& back) {
    MotorLibraryFiles files;
    std::string error, note;
    if (!buildMotorLibrary(rows, files, error)) return false;
    const DataFolder folder(scratch() / folderName);
    std::filesystem::create_directories(folder.directory());
    writeFile(folder.categoryFile(), files.categories);
    writeFile(folder.indexFile(), files.index);
    writeFile(folder.motorDataFile(), files.data);
    expect(readMotorLibraryRows(folder.directory(), back, error, note), "built library files read back");
    expect(note.empty(), "every index line the builder writes belongs to a category");
    return true;
}

} // namespace keln::fuzz

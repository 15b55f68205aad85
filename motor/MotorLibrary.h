#pragma once

#include "base/MotorParameters.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keln {

// The motor library is three files in the data folder: categories (KL_fe.txt), the
// model index (bmindex.txt) and the binary data (KLALL.OBJ). Readers never stop at a
// bad line: they keep every well-formed line and describe the rest in `problem`
// (Chinese, for the user), which is empty when everything was read.

inline constexpr int kHighestMotorCode = 6935;
inline constexpr int kMotorRecordBytes = 16;

// One line of the category file: "first,last,name".
struct MotorCategory {
    int first = 0; // 1-based line of the category's first model in the index file
    int last = 0;
    std::string name;
    bool operator==(const MotorCategory&) const = default;
};

// One line of the index file: "number,code,model".
struct MotorIndexEntry {
    int number = 0; // not used by the program
    int code = 0;   // record number in the data file
    std::string model;
    bool operator==(const MotorIndexEntry&) const = default;
};

struct MotorCategoryFile {
    std::vector<MotorCategory> categories;
    std::string problem;
};

struct MotorIndexFile {
    // One element per line of the file, in order; a line that is not well-formed is
    // kept (empty, valid = false) so that line numbers stay the file's own.
    struct Line {
        bool valid = false;
        MotorIndexEntry entry;
    };
    std::vector<Line> lines;
    std::string problem;
};

struct MotorCategoryModels {
    std::vector<MotorIndexEntry> models; // index lines first..last that are well-formed
    std::string problem;
};

MotorCategoryFile readMotorCategoryFile(const std::filesystem::path& path);
MotorIndexFile readMotorIndexFile(const std::filesystem::path& path);
MotorCategoryModels modelsOfCategory(const MotorIndexFile& index, const MotorCategory& category,
                                     const std::filesystem::path& indexPath);

// A category or model name as the library files hold it: blanks at its edges are not
// part of it. The readers and the table-to-library build both go by this.
std::string_view trimmedLibraryText(std::string_view text);

// Row n (from 1) of the model list: "(n)." right-aligned in three places, then the model
// ("  (1).", " (12).", "(123)."); four or more digits simply push the text right.
std::string modelListText(int n, const std::string& model);

// The rated voltage, V, of the motor with this library code (the data file does not
// store it). 0 for a code outside 1..6935.
float ratedVoltageForCode(int code);

// One 16-byte record of the data file: the poles byte and five 3-byte instrument reals.
using MotorLibraryRecordBytes = std::array<std::uint8_t, kMotorRecordBytes>;

struct MotorRecordRead {
    enum class Status { Ok, Unreadable, BeyondEnd };
    Status status = Status::Unreadable;
    MotorLibraryRecordBytes bytes{};
    std::string problem;
};

// Reads the record of code (1..6935) at byte (code - 1) x 16. A file too short to hold
// the whole record is BeyondEnd: nothing past its end is read.
MotorRecordRead readMotorRecord(const std::filesystem::path& dataFile, int code);

} // namespace keln

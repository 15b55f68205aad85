#pragma once

#include "base/MotorParameters.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keln {

// The motor library as one table, for people and tools: one row per model with the
// columns category, model, code, poles, ratedPowerKw, ratedCurrentA, ratedEfficiencyPct,
// noLoadCurrentA, noLoadPowerKw. The rated voltage follows from the code.
struct MotorLibraryRow {
    std::string category;
    std::string model;
    int code = 0;
    MotorParameters motor; // ratedVoltage is not part of the table
    bool operator==(const MotorLibraryRow&) const = default;
};

inline constexpr std::string_view kMotorLibraryCsvHeader =
    "category,model,code,poles,ratedPowerKw,ratedCurrentA,ratedEfficiencyPct,noLoadCurrentA,noLoadPowerKw";

// Reads the table (UTF-8 or GB18030; the header line is optional). False with a reason
// naming the line at the first row that cannot go into the library files.
bool parseMotorLibraryCsv(std::string_view bytes, std::vector<MotorLibraryRow>& rows, std::string& error);

// The table with its header line; numbers in the shortest form that gives back the
// same 32-bit real, text fields quoted where they need it.
std::string motorLibraryCsv(const std::vector<MotorLibraryRow>& rows);

struct MotorLibraryFiles {
    std::string categories;        // KL_fe.txt
    std::string index;             // bmindex.txt
    std::string data;              // KLALL.OBJ
    std::size_t roundedValues = 0; // values the 3-byte reals could not hold exactly
};

// The three library files for the rows: categories in the order they first appear,
// each category's models together in their order; data records at their codes, the
// records of unused codes all zero. False when one code is given two different data.
bool buildMotorLibrary(const std::vector<MotorLibraryRow>& rows, MotorLibraryFiles& files,
                       std::string& error);

// The rows the library files in a folder list, category by category. False with a
// reason when a file cannot be read or a listed code has no record. Index lines that
// no category lists are not rows; `note` then says how many there are.
bool readMotorLibraryRows(const std::filesystem::path& directory, std::vector<MotorLibraryRow>& rows,
                          std::string& error, std::string& note);

// A CSV field: as it is, or quoted (quotes doubled) where it holds a comma, a quote, a
// line break or blanks at its ends; a text a spreadsheet would run as a formula gets a
// leading ' (formulaSafeText), which the table's reader takes off again.
std::string csvField(const std::string& text);

// Shortest decimal text that reads back as the same 32-bit real, with a point.
std::string roundTripText(float value);
// The same text written at `out`, which has room for kRoundTripTextRoom bytes; returns
// its end.
inline constexpr std::size_t kRoundTripTextRoom = 64;
char* writeRoundTripText(char* out, float value);

} // namespace keln

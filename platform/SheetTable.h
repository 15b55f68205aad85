#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keln {

// One cell of a table that is written out for spreadsheet programs: a number (nothing:
// left empty) or a text.
struct SheetCell {
    bool numeric = false;
    std::optional<double> number;
    std::string text;
    int decimals = -1; // for people (a CSV keeps the exact number): -1 the shortest exact form

    static SheetCell value(std::optional<double> v, int decimals = -1) { return {true, v, {}, decimals}; }
    static SheetCell words(std::string t) { return {false, std::nullopt, std::move(t), -1}; }
};

// A table with its heading row (each heading with its unit), as one sheet of a workbook.
struct SheetTable {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<SheetCell>> rows;
};

// A text cell as spreadsheet programs must get it. One beginning with =, +, -, @, a tab
// or a carriage return would be run as a formula (a file or model named
// "=HYPERLINK(...)"): it gets a leading ', which those programs take for "this is text"
// and do not show. Quotes already before such a character get one more, so that a
// reader takes exactly one off. A number (-5.2) stays a number.
std::string formulaSafeText(std::string_view text);
// The text of such a cell: the ' that formulaSafeText added taken off again.
std::string_view textOfFormulaSafe(std::string_view cell);

// UTF-8 with a byte-order mark, which spreadsheet programs on Chinese Windows need to
// read it as UTF-8; numbers with a point and in full, texts quoted where needed, safe
// from being run as formulas, and bytes that are no UTF-8 (a file name on Linux may
// hold them) written as \xNN.
std::string sheetCsv(const SheetTable& table);

// Whether this build can write workbooks (.xlsx), and what the user is told where not.
bool workbooksAvailable();
inline constexpr const char* kWorkbooksUnavailableText = "此版本不能写 xlsx 工作簿，请改用 CSV 格式";

// The tables as one workbook, a sheet each, numbers as numbers; the file appears only
// complete. False with the reason (Chinese) when it cannot be written, or when the build
// has no workbook writer.
bool writeWorkbook(const std::filesystem::path& target, const std::vector<SheetTable>& sheets,
                   std::string* error);

} // namespace keln

/*
 * Converts the motor library between a nine-column CSV table and the three library files.
 * parseMotorLibraryCsv decodes the bytes, splits them with splitCsv and checks each record's
 * fields into a MotorLibraryRow. buildMotorLibrary turns those rows into the category list, the
 * model index and the packed data records. readMotorLibraryRows goes the other way, reading a
 * folder's three files back into rows, which motorLibraryCsv writes out as the table. Numbers go
 * out through roundTripText and text through csvField, whose formula guard parseMotorLibraryCsv
 * undoes with textOfFormulaSafe.
 */
#include "motor/MotorLibraryCsv.h"

#include "base/MeterReal.h"
#include "base/NumberText.h"
#include "motor/MotorLibrary.h"
#include "motor/MotorLibraryRecord.h"
#include "motor/TextEncoding.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/SheetTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace keln {

namespace {

// Drops spaces and tabs at both ends and carriage returns at the end only, so "\t ab \r" becomes
// "ab".
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits CSV text into records of fields (RFC 4180 quoting). A line break inside quotes
// is an error: the library files hold one entry per line.
bool splitCsv(std::string_view text, std::vector<std::pair<std::size_t, std::vector<std::string>>>& records,
              std::string& error) {
    // Counts newline characters, so each record carries the number of the line it ends on for
    // error messages; blank lines still advance it.
    std::size_t line = 1;
    std::vector<std::string> fields;
    std::string field;
    // quoted is true while inside quotes, wasQuoted keeps the current field from being trimmed,
    // and any marks that the record holds something besides blanks, so lines of only blanks yield
    // no record.
    bool quoted = false, wasQuoted = false, any = false;
    auto endField = [&] {
        // Quoted fields keep their blanks and unquoted ones are trimmed, so ` a ,` gives "a" but
        // `" a ",` gives " a ".
        fields.push_back(wasQuoted ? field : std::string(trimmed(field)));
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        // A lone comma sets any, so ",\n" is a record of two empty fields, while the empty text
        // after a final newline adds nothing.
        if (any) records.emplace_back(line, std::move(fields));
        fields.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else if (c == '\n' || c == '\r') {
                error = "第 " + std::to_string(line) + " 行：引号内有换行";
                return false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field, discarding blanks before it; a quote
        // later in an unquoted field is kept as a character.
        if (c == '"' && trimmed(field).empty()) {
            field.clear();
            quoted = wasQuoted = any = true;
        } else if (c == ',') {
            any = true;
            endField();
        } else if (c == '\n') {
            endRecord();
            ++line;
        } else if (c != '\r') {
            if (c != ' ' && c != '\t') any = true;
            field += c;
        }
    }
    if (quoted) {
        error = "第 " + std::to_string(line) + " 行：引号没有闭合";
        return false;
    }
    // Closes the last record, for text that does not end with a newline.
    endRecord();
    return true;
}


std::optional<float> realField(const std::string& text) {
    const std::optional<double> value = parseDecimal(text);
    // Magnitudes above 3.4e38, about the largest finite float, are refused so the narrowing cast
    // stays in range.
    if (!value || std::fabs(*value) > 3.4e38) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int> wholeField(const std::string& text, int low, int high) {
    const std::optional<double> value = parseDecimal(text);
    // Accepts only whole values within [low, high]: with low 0, "4.0" gives 4, while "4.5" and
    // "-1" give nullopt.
    if (!value || *value != std::floor(*value) || *value < low || *value > high) return std::nullopt;
    return static_cast<int>(*value);
}

// Column names in table order, indexed like the fields, used to name the failing column in error
// messages.
constexpr const char* kColumns[9] = {
    "category",           "model",          "code",         "poles", "ratedPowerKw", "ratedCurrentA",
    "ratedEfficiencyPct", "noLoadCurrentA", "noLoadPowerKw"};

// A text field must survive being the rest of a line in the library files.
bool fitsLibraryLine(const std::string& text) {
    // Refuses an empty text and one that both begins and ends with a double quote; a single '"'
    // passes because it is shorter than two characters.
    return !text.empty() && !(text.size() >= 2 && text.front() == '"' && text.back() == '"');
}

} // namespace

std::string csvField(const std::string& raw) {
    const std::string text = formulaSafeText(raw);
    // Left bare only when it holds no comma, quote, CR or LF and has no blanks at its ends;
    // otherwise each quote is doubled inside surrounding quotes, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos && trimmed(text) == text) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

char* writeRoundTripText(char* out, float value) {
    // Plain decimals where they stay short (spreadsheets and people read them best),
    // the exponent form for the very large and very small.
    static_assert(kFixedRealTextRoom <= kRoundTripTextRoom);
    // NaN and the infinities skip the fixed form and are written by std::to_chars directly.
    if (!std::isfinite(value)) return std::to_chars(out, out + kRoundTripTextRoom, value).ptr;
    char* end = writeFixedShortest(out, value);
    // Fixed text longer than 24 characters is replaced by std::to_chars's shortest round-trip
    // form, which may use an exponent.
    if (end - out > 24) end = std::to_chars(out, out + kRoundTripTextRoom, value).ptr;
    return end;
}

std::string roundTripText(float value) {
    char buffer[kRoundTripTextRoom];
    return std::string(buffer, writeRoundTripText(buffer, value));
}

bool parseMotorLibraryCsv(std::string_view bytes, std::vector<MotorLibraryRow>& rows, std::string& error) {
    // Decodes to UTF-8 first, so the field checks and error messages work on UTF-8 whatever the
    // file's encoding.
    const DecodedText text = decodeTextFile(bytes);
    std::vector<std::pair<std::size_t, std::vector<std::string>>> records;
    if (!splitCsv(text.utf8, records, error)) return false;
    // Cleared only after splitting succeeds, so a quoting error leaves the caller's rows as they
    // were, while a later row error leaves them partly filled.
    rows.clear();
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto& [line, fields] = records[r];
        const std::string where = "第 " + std::to_string(line) + " 行：";
        auto named = [](const std::string& text) { return "“" + shortenedText(displayText(text)) + "”"; };
        // Only the first record can be the header, and only when it has nine fields with "code"
        // third; any other record is checked as data.
        if (r == 0 && fields.size() == 9 && fields[2] == "code") continue; // the header line
        if (fields.size() != 9) {
            error = where + "有 " + std::to_string(fields.size()) + " 个字段，应为 9 个（" +
                    std::string(kMotorLibraryCsvHeader) + "）";
            return false;
        }
        MotorLibraryRow row;
        // Quotes may keep blanks at the edges of a name, but the library files cannot: the
        // readers trim them, so the build does too and dump gives back what was built.
        // A name a spreadsheet would run as a formula was written with a leading '.
        row.category = textOfFormulaSafe(trimmedLibraryText(fields[0]));
        row.model = textOfFormulaSafe(trimmedLibraryText(fields[1]));
        if (!fitsLibraryLine(row.category) || !fitsLibraryLine(row.model)) {
            error = where + "必须给出类别和型号，且不能是整个加了引号的文字";
            return false;
        }
        // Codes start at 1, so a code of 0 is refused here.
        const auto code = wholeField(fields[2], 1, kHighestMotorCode);
        if (!code) {
            error = where + "编码" + named(fields[2]) + "不是 1 至 " + std::to_string(kHighestMotorCode) +
                    " 的整数";
            return false;
        }
        row.code = *code;
        const auto poles = wholeField(fields[3], 0, 255);
        if (!poles) {
            error = where + "极数" + named(fields[3]) + "不是 0 至 255 的整数";
            return false;
        }
        // Index 0 holds poles; the loop puts fields 4 to 8 at indexes 1 to 5, and index 6 then
        // gets the rated voltage from the code, since the table has no voltage column.
        std::array<float, 7> values{static_cast<float>(*poles)};
        for (int i = 4; i < 9; ++i) {
            const auto value = realField(fields[i]);
            if (!value) {
                error = where + kColumns[i] + named(fields[i]) + "不是数字";
                return false;
            }
            values[i - 3] = *value;
        }
        values[6] = ratedVoltageForCode(row.code);
        row.motor = MotorParameters::fromValues(values);
        rows.push_back(std::move(row));
    }
    return true;
}

std::string motorLibraryCsv(const std::vector<MotorLibraryRow>& rows) {
    std::string out(kMotorLibraryCsvHeader);
    out += "\n";
    for (const MotorLibraryRow& row : rows) {
        const auto v = row.motor.values();
        out += csvField(row.category) + "," + csvField(row.model) + "," + std::to_string(row.code) + "," +
               roundTripText(v[0]);
        for (int i = 1; i < 6; ++i)
            out += "," + roundTripText(v[i]);
        out += "\n";
    }
    return out;
}

bool buildMotorLibrary(const std::vector<MotorLibraryRow>& rows, MotorLibraryFiles& files,
                       std::string& error) {
    // Reset first, and the only failure comes before anything is written, so on false files is
    // empty.
    files = {};
    std::vector<std::string> order;
    std::map<std::string, std::vector<const MotorLibraryRow*>> byCategory;
    std::map<int, const MotorLibraryRow*> byCode;
    int highestCode = 0;
    for (const MotorLibraryRow& row : rows) {
        // The first row with a code keeps it in byCode. A later row with the same code passes only
        // when both motors encode to the same record bytes, so values that differ only below the
        // record's precision count as equal.
        auto [it, fresh] = byCode.emplace(row.code, &row);
        auto stored = [](const MotorParameters& m) { return motorRecordOf(m); };
        if (!fresh && stored(it->second->motor) != stored(row.motor)) {
            error = "编码 " + std::to_string(row.code) + " 给出了两组不同的数据（型号“" +
                    shortenedText(displayText(it->second->model)) + "”和“" + shortenedText(displayText(row.model)) +
                    "”）";
            return false;
        }
        // Every row, a repeated code included, gets its own index line under its category.
        auto& models = byCategory[row.category];
        // The map sorts categories by name, so order keeps them in the order they first appear for
        // writing.
        if (models.empty()) order.push_back(row.category);
        models.push_back(&row);
        highestCode = std::max(highestCode, row.code);
    }

    // One record per code from 1 to the highest used; records of codes no row uses stay zero
    // bytes.
    files.data.assign(static_cast<std::size_t>(highestCode) * kMotorRecordBytes, '\0');
    for (const auto& [code, row] : byCode) {
        const MotorLibraryRecordBytes record = motorRecordOf(row->motor);
        // Code c's record starts at (c - 1) x kMotorRecordBytes, so code 1 sits at offset 0.
        std::copy(record.begin(), record.end(), files.data.begin() + (code - 1) * kMotorRecordBytes);
        const MotorParameters back = motorParametersOf(record, code);
        const auto a = row->motor.values(), b = back.values();
        // Compares values 1 to 5 with what the stored record decodes to, counting each one the
        // three-byte encoding changed; poles and voltage are not counted.
        for (int i = 1; i < 6; ++i)
            files.roundedValues += a[i] != b[i];
    }

    int line = 0;
    for (const std::string& category : order) {
        const auto& models = byCategory[category];
        // Gives the first and last index lines of the category's models, counted from 1 across the
        // whole index: two models in A and then three in B give "1,2,A" and "3,5,B".
        files.categories += std::to_string(line + 1) + "," +
                            std::to_string(line + static_cast<int>(models.size())) + "," + category + "\r\n";
        int n = 0;
        // Numbering restarts at 1 in each category, and every line ends in CRLF.
        for (const MotorLibraryRow* row : models)
            files.index += std::to_string(++n) + "," + std::to_string(row->code) + "," + row->model + "\r\n";
        line += static_cast<int>(models.size());
    }
    return true;
}

bool readMotorLibraryRows(const std::filesystem::path& directory, std::vector<MotorLibraryRow>& rows,
                          std::string& error, std::string& note) {
    rows.clear();
    note.clear();
    const DataFolder folder(directory);
    const MotorCategoryFile categories = readMotorCategoryFile(folder.categoryFile());
    const MotorIndexFile index = readMotorIndexFile(folder.indexFile());
    // A problem in either file stops the read before the data file is opened, with the category
    // file's problem reported first.
    for (const std::string* problem : {&categories.problem, &index.problem})
        if (!problem->empty()) {
            error = *problem;
            return false;
        }
    std::string data;
    std::string reason;
    if (!readWholeFile(folder.motorDataFile(), data, &reason)) {
        error = "无法读取电机数据文件" + quotedPath(folder.motorDataFile()) + "：" + reason + "。";
        return false;
    }
    // listed[k] marks whether index line k + 1 falls inside some category's first..last range.
    std::vector<bool> listed(index.lines.size(), false);
    for (const MotorCategory& category : categories.categories) {
        const MotorCategoryModels models = modelsOfCategory(index, category, folder.indexFile());
        if (!models.problem.empty()) {
            error = models.problem;
            return false;
        }
        for (long long n = category.first; n <= category.last; ++n)
            listed[static_cast<std::size_t>(n - 1)] = true;
        for (const MotorIndexEntry& entry : models.models) {
            // Code c's record ends at c x kMotorRecordBytes; it is taken only when the code is
            // within 1..kHighestMotorCode and the whole record lies inside the data read.
            const std::size_t end = static_cast<std::size_t>(entry.code) * kMotorRecordBytes;
            if (entry.code < 1 || entry.code > kHighestMotorCode || end > data.size()) {
                error = "型号“" + shortenedText(displayText(entry.model)) + "”的编码是 " +
                        std::to_string(entry.code) + "，而电机数据文件" + quotedPath(folder.motorDataFile()) +
                        "中没有这个编码的数据。";
                return false;
            }
            MotorLibraryRecordBytes record;
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(end - kMotorRecordBytes),
                      data.begin() + static_cast<std::ptrdiff_t>(end), record.begin());
            rows.push_back({category.name, entry.model, entry.code, motorParametersOf(record, entry.code)});
        }
    }
    // Unlisted index lines are not an error: the call still returns true, with the note giving
    // their count.
    const auto unlisted = std::count(listed.begin(), listed.end(), false);
    if (unlisted > 0)
        note = "型号索引文件" + quotedPath(folder.indexFile()) + "中有 " + std::to_string(unlisted) +
               " 行不属于任何类别，未写入表格";
    return true;
}

} // namespace keln

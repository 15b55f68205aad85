#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keln::cli {

// One named value of a command's output. Every row of a command gives the same fields in
// the same order, so that text, CSV columns and JSON keys agree.
struct Field {
    enum Kind { Text, Number, List } kind = Text;
    std::string key;
    std::string text;
    std::optional<double> number; // nothing: not available
    int decimals = -1;            // in the text output; -1 for the shortest exact form
    std::vector<std::string> list;
};

// Adds fields to a row; a number beyond arithmetic is not given, the same as one that does
// not apply.
struct FieldList {
    std::vector<Field>& fields;
    void text(std::string key, std::string value);
    void number(std::string key, std::optional<double> value, int decimals);
    void list(std::string key, std::vector<std::string> items);
};

// Numbers with a point whatever the locale; the shortest text that reads back exactly,
// or rounded to a number of decimals for people.
std::string numberText(double value, int decimals);
std::string joinedList(const std::vector<std::string>& items);
std::string jsonString(const std::string& text);

// "key: value" lines for people; fields without a value are left out (a number that is
// not available shows as —). before, where given, returns a line to put before a field.
std::string fieldsText(const std::vector<Field>& fields,
                       const std::function<std::string(const Field&)>& before = {});
// A JSON object, its keys on lines of their own indented by two blanks; no line break after.
std::string fieldsJson(const std::vector<Field>& fields);
std::string fieldsCsvHeader(const std::vector<Field>& fields);
std::string fieldsCsvRow(const std::vector<Field>& fields);

// Writes out to standard output and checks it went; false with a message on stderr
// naming the command otherwise.
bool writeStandardOutput(const std::string& out, const char* command);

} // namespace keln::cli

// The three motor library files made of any bytes: a record read is the data file's
// own 16 bytes at its code or nothing, a category's models are well-formed index lines
// of its range, and a table dumped from the files builds files that give it back.
//
// With the set's list (KLSET.txt) beside them: files that it shows to come from different
// builds are refused by every reader alike, and nothing of them is read.
//
// Input: the category file, the index file, the data file and the set's list, separated
// by "@@@\n"; a file whose part is missing does not exist.
#include "LibraryRoundTrip.h"

#include "motor/MotorLibrary.h"
#include "motor/MotorLibrarySet.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using keln::MotorLibraryRow;
using keln::fuzz::expect;

// A name the table and the library files both keep as it is: given, no blanks at its
// edges, not wrapped in quotes, no carriage return (the table holds one row a line).
bool plainName(const std::string& name) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !name.empty() && !blank(name.front()) && !blank(name.back()) &&
           name.find('\r') == std::string::npos &&
           !(name.size() >= 2 && name.front() == '"' && name.back() == '"');
}

void checkRecord(const std::filesystem::path& dataFile, std::optional<std::string_view> data, int code) {
    const keln::MotorRecordRead read = keln::readMotorRecord(dataFile, code);
    if (!data) {
        expect(read.status == keln::MotorRecordRead::Status::Unreadable, "a missing data file has no record");
        return;
    }
    const bool within =
        code >= 1 && static_cast<std::uint64_t>(code) * keln::kMotorRecordBytes <= data->size();
    if (!within) {
        expect(read.status == keln::MotorRecordRead::Status::BeyondEnd, "a record past the end is not read");
        return;
    }
    expect(read.status == keln::MotorRecordRead::Status::Ok, "a record within the file reads");
    const std::string_view expected =
        data->substr(static_cast<std::size_t>(code - 1) * keln::kMotorRecordBytes, keln::kMotorRecordBytes);
    expect(std::equal(read.bytes.begin(), read.bytes.end(), expected.begin(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }),
           "a record is the file's bytes at its code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    std::string_view rest = keln::fuzz::textOf(input, size);
    std::optional<std::string_view> parts[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = i < 3 ? rest.find("@@@\n") : std::string_view::npos;
        parts[i] = rest.substr(0, end);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 4);
    }

    const keln::DataFolder folder(keln::fuzz::scratch() / "files");
    std::filesystem::remove_all(folder.directory());
    std::filesystem::create_directories(folder.directory());
    const std::filesystem::path paths[4] = {folder.categoryFile(), folder.indexFile(), folder.motorDataFile(),
                                            folder.librarySetFile()};
    for (int i = 0; i < 4; ++i)
        if (parts[i]) keln::fuzz::writeFile(paths[i], *parts[i]);

    if (const std::string mixed = keln::motorLibrarySetProblem(folder.directory()); !mixed.empty()) {
        const keln::MotorCategoryFile categories = keln::readMotorCategoryFile(folder.categoryFile());
        expect(categories.problem == mixed && categories.categories.empty(), "a mixed set has no categories");
        const keln::MotorIndexFile index = keln::readMotorIndexFile(folder.indexFile());
        expect(index.problem == mixed && index.lines.empty(), "a mixed set has no models");
        const keln::MotorRecordRead record = keln::readMotorRecord(folder.motorDataFile(), 1);
        expect(record.problem == mixed && record.status == keln::MotorRecordRead::Status::Unreadable,
               "a mixed set has no records");
        std::vector<MotorLibraryRow> rows;
        std::string error, note;
        expect(!keln::readMotorLibraryRows(folder.directory(), rows, error, note) && error == mixed,
               "a mixed set gives no table");
        return 0;
    }

    const keln::MotorCategoryFile categories = keln::readMotorCategoryFile(folder.categoryFile());
    const keln::MotorIndexFile index = keln::readMotorIndexFile(folder.indexFile());
    for (const keln::MotorCategory& category : categories.categories) {
        expect(category.first >= 1, "a category starts at an index line");
        const keln::MotorCategoryModels models = keln::modelsOfCategory(index, category, folder.indexFile());
        std::vector<keln::MotorIndexEntry> expected;
        const long long last = std::min<long long>(category.last, static_cast<long long>(index.lines.size()));
        for (long long n = category.first; n <= last; ++n)
            if (index.lines[static_cast<std::size_t>(n - 1)].valid)
                expected.push_back(index.lines[static_cast<std::size_t>(n - 1)].entry);
        expect(models.models == expected, "a category's models are the well-formed lines of its range");
    }

    std::vector<int> codes = {0, 1, keln::kHighestMotorCode, keln::kHighestMotorCode + 1};
    if (parts[2]) {
        const int records = static_cast<int>(std::min<std::size_t>(parts[2]->size() / 16, 1 << 20));
        codes.insert(codes.end(), {records, records + 1});
    }
    for (const auto& line : index.lines)
        if (line.valid) codes.push_back(line.entry.code);
    for (int code : codes)
        checkRecord(folder.motorDataFile(), parts[2], code);

    std::vector<MotorLibraryRow> rows;
    std::string error, note;
    if (!keln::readMotorLibraryRows(folder.directory(), rows, error, note)) return 0;
    if (!std::all_of(rows.begin(), rows.end(),
                     [](const MotorLibraryRow& r) { return plainName(r.category) && plainName(r.model); }))
        return 0;
    std::vector<MotorLibraryRow> table, back;
    expect(keln::parseMotorLibraryCsv(keln::motorLibraryCsv(rows), table, error) && table == rows,
           "the dumped table reads back");
    expect(keln::fuzz::buildAndReadBack(table, "rebuilt", back), "the dumped table builds");
    expect(back == keln::fuzz::groupedByCategory(rows), "the rebuilt library gives back the dumped table");
    return 0;
}

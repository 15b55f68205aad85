// A library table of any bytes: whatever the table reader takes and the builder
// builds, the library readers give back row for row (values as the data file's
// 3-byte reals hold them, names without blanks at their edges, as the library keeps
// them), and the table written from that reads the same again.
#include "LibraryRoundTrip.h"

#include "motor/MotorLibraryRecord.h"

namespace {

using keln::MotorLibraryRow;
using keln::fuzz::expect;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<MotorLibraryRow> rows;
    std::string error;
    if (!keln::parseMotorLibraryCsv(keln::fuzz::textOf(data, size), rows, error)) return 0;

    std::vector<MotorLibraryRow> back;
    if (!keln::fuzz::buildAndReadBack(rows, "library", back)) return 0;
    std::vector<MotorLibraryRow> stored = keln::fuzz::groupedByCategory(rows);
    for (MotorLibraryRow& row : stored) {
        row.category = keln::fuzz::withoutEdgeBlanks(row.category);
        row.model = keln::fuzz::withoutEdgeBlanks(row.model);
        row.motor = keln::motorParametersOf(keln::motorRecordOf(row.motor), row.code);
    }
    expect(back == stored, "the library files give back the table's rows");

    std::vector<MotorLibraryRow> dumped;
    expect(keln::parseMotorLibraryCsv(keln::motorLibraryCsv(back), dumped, error) && dumped == back,
           "the table written from the library reads back the same");
    return 0;
}

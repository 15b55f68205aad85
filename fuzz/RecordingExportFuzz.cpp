// The export of a recording whose records are all finite: one row of as many fields as
// the header names per sample, and every number in it finite. A value that overflows on the way is no
// reason for "inf" or "nan" in the output.
//
// Input: the recording's records; a record that is not finite is made finite by
// clearing one exponent bit, an incomplete last sample is left out, and leftover bytes
// of odd count add a trailer.
#include "FuzzSupport.h"

#include "evaluation/RecordingExport.h"
#include "recording/RecordingFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

using keln::fuzz::expect;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

bool finiteNumber(std::string_view field) {
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeaderBytes = 48, kSampleBytes = 36, kTrailerBytes = 96;
    std::string bytes(keln::fuzz::textOf(data, size));
    bytes.resize(std::max(bytes.size(), kHeaderBytes), '\0');
    const std::size_t samples = (bytes.size() - kHeaderBytes) / kSampleBytes;
    const bool withTrailer = (bytes.size() - kHeaderBytes) % kSampleBytes % 2 == 1;
    bytes.resize(kHeaderBytes + samples * kSampleBytes);
    if (withTrailer) bytes.append(kTrailerBytes, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += 4)
        if ((bytes[at + 3] & 0x7F) == 0x7F && (bytes[at + 2] & 0x80))
            bytes[at + 3] = static_cast<char>(bytes[at + 3] & 0xBF);

    const auto path = keln::fuzz::scratch() / "export.KLN";
    keln::fuzz::writeFile(path, bytes);
    keln::RecordingReader reader;
    if (!reader.open(path)) {
        // Only a header no run writes is refused (the reader's own target checks which).
        expect(reader.error().find("不是本程序的记录文件") != std::string::npos, "only a header no run writes is refused");
        return 0;
    }
    std::string csv;
    const keln::RecordingExportResult result =
        keln::exportRecordingCsv(reader, [&csv](std::string_view text) {
            csv += text;
            return true;
        });
    expect(result.ok && result.samples == samples, "every sample is exported");

    std::string lower = csv;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    expect(lower.find("inf") == std::string::npos && lower.find("nan") == std::string::npos,
           "no inf or nan in the export");

    std::vector<std::string_view> lines = split(csv, '\n');
    expect(lines.size() == samples + 2 && lines.back().empty() && lines.front() == keln::kRecordingCsvHeader,
           "a header line and one line per sample");
    const std::size_t columns = split(keln::kRecordingCsvHeader, ',').size();
    for (std::size_t k = 1; k <= samples; ++k) {
        const std::vector<std::string_view> fields = split(lines[k], ',');
        expect(fields.size() == columns && fields[0] == std::to_string(k),
               "a row has a field for each column and its number");
        for (std::size_t i = 1; i < fields.size(); ++i)
            expect(i == 14 || fields[i].empty() || finiteNumber(fields[i]), "every number is finite");
    }
    return 0;
}

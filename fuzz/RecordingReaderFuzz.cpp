// A recording made of any bytes: it opens exactly when its header is one a run writes
// (any other file is refused as no recording); what the reader then reports must follow
// from the file's length alone, and every record it returns must be the file's own four
// bytes at that record's place. Nothing may come from outside the file.
#include "FuzzSupport.h"

#include "recording/RecordingFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using keln::RecordingCompleteness;
using keln::fuzz::bitsOf;
using keln::fuzz::expect;
using keln::fuzz::recordBitsAt;

constexpr std::uint64_t kHeaderBytes = keln::kHeaderRecords * keln::kRecordBytes;   // 48
constexpr std::uint64_t kSampleBytes = keln::kSampleRecords * keln::kRecordBytes;   // 36
constexpr std::uint64_t kTrailerBytes = keln::kTrailerRecords * keln::kRecordBytes; // 96

bool frameIsAt(const keln::RawFrame& frame, const std::uint8_t* data, std::uint64_t offset) {
    for (std::size_t k = 0; k < frame.size(); ++k)
        if (bitsOf(frame[k]) != recordBitsAt(data, offset + 4 * k)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = keln::fuzz::scratch() / "fuzz.KLN";
    keln::fuzz::writeFile(path, keln::fuzz::textOf(data, size));

    keln::RecordingReader reader;
    const bool opened = reader.open(path);
    if (size < kHeaderBytes) {
        expect(!opened, "a file shorter than a header is refused");
        return 0;
    }
    // A header no run writes is refused, and only such a one.
    float records[keln::kHeaderRecords];
    for (int r = 0; r < keln::kHeaderRecords; ++r) {
        const std::uint32_t bits = recordBitsAt(data, 4 * static_cast<std::size_t>(r));
        std::memcpy(&records[r], &bits, 4);
    }
    keln::RecordingHeader fromBytes;
    fromBytes.startTime = records[0];
    fromBytes.duration = records[1];
    fromBytes.motor = keln::MotorParameters::fromValues(
        {records[2], records[3], records[4], records[5], records[6], records[7], records[8]});
    fromBytes.ctRed = records[9], fromBytes.ctBlue = records[10], fromBytes.ctYellow = records[11];
    const std::string implausible = keln::implausibleHeaderReason(fromBytes, keln::recordingLayoutFor(size));
    expect(opened == implausible.empty(), "a file holding a header opens unless the header is no run's");
    if (!opened) {
        expect(reader.error().find("不是本程序的记录文件") != std::string::npos, "a refusal says why");
        return 0;
    }
    expect(reader.fileBytes() == size, "the reader sees the file's length");

    const keln::RecordingHeader& h = reader.header();
    const auto motor = h.motor.values();
    const float header[keln::kHeaderRecords] = {h.startTime, h.duration, motor[0], motor[1],
                                                motor[2],    motor[3],   motor[4], motor[5],
                                                motor[6],    h.ctRed,    h.ctBlue, h.ctYellow};
    for (int r = 0; r < keln::kHeaderRecords; ++r)
        expect(bitsOf(header[r]) == recordBitsAt(data, 4 * static_cast<std::size_t>(r)),
               "each header record is the file's bytes");
    // What an opened header holds, whatever the bytes were.
    for (float flag : {h.ctRed, h.ctBlue, h.ctYellow})
        expect(flag == 0.0f || flag == 1.0f, "an opened recording's flags are 0 or 1");
    expect(h.startTime >= 0 && h.startTime <= 86400, "an opened recording starts within a day");
    expect(std::isfinite(h.duration) && h.duration >= -86400, "an opened recording's duration is a time");
    for (float value : motor)
        expect(std::isfinite(value) && value >= 0, "an opened recording's motor values are a nameplate's");
    expect(motor[0] == std::floor(motor[0]), "an opened recording's poles are whole");

    // The layout follows from the length: a header, whole samples, and a trailer or
    // nothing. Any other length is damaged, and its whole samples are the 36-byte
    // blocks after the header, however many bytes the damage leaves over.
    const std::uint64_t body = size - kHeaderBytes;
    RecordingCompleteness completeness = RecordingCompleteness::Damaged;
    std::uint64_t samples = body / kSampleBytes;
    if (body >= kTrailerBytes && (body - kTrailerBytes) % kSampleBytes == 0) {
        completeness = RecordingCompleteness::Complete;
        samples = (body - kTrailerBytes) / kSampleBytes;
    } else if (body % kSampleBytes == 0) {
        completeness = RecordingCompleteness::WithoutTrailer;
    }
    expect(reader.completeness() == completeness, "completeness follows from the length");
    expect(reader.sampleCount() == samples, "the sample count is the whole samples in the file");

    std::vector<keln::RawFrame> all;
    expect(reader.readSamples(0, static_cast<std::size_t>(samples), all), "every whole sample reads");
    expect(all.size() == samples, "a block read gives what was asked");
    for (std::uint64_t k = 0; k < samples; ++k) {
        keln::RawFrame one{};
        expect(reader.readSample(k, one), "a sample within the count reads");
        expect(frameIsAt(one, data, kHeaderBytes + k * kSampleBytes) &&
                   frameIsAt(all[k], data, kHeaderBytes + k * kSampleBytes),
               "each sample is the file's bytes at its place");
    }
    keln::RawFrame past{};
    expect(!reader.readSample(samples, past), "no sample past the count");
    expect(!reader.readSamples(samples == 0 ? 0 : samples - 1, 2, all), "no block reaching past the count");

    const auto trailer = reader.readTrailer();
    expect(trailer.has_value() == (completeness == RecordingCompleteness::Complete),
           "only a complete recording has a trailer");
    if (trailer) {
        const std::uint64_t at = kHeaderBytes + samples * kSampleBytes;
        for (std::size_t i = 0; i < 12; ++i)
            expect(bitsOf(trailer->maxima[i]) == recordBitsAt(data, at + 4 * i) &&
                       bitsOf(trailer->minima[i]) == recordBitsAt(data, at + 48 + 4 * i),
                   "the trailer is the file's last 96 bytes");
    }
    return 0;
}

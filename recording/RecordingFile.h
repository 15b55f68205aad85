#pragma once

#include "base/MotorParameters.h"
#include "base/Samples.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace keln {

// A recording is a sequence of 4-byte little-endian 32-bit reals ("records", numbered
// from 1): a 12-record header, 9 records per sample, a 24-record trailer.
inline constexpr int kHeaderRecords = 12;
inline constexpr int kSampleRecords = 9;
inline constexpr int kTrailerRecords = 24;
inline constexpr int kRecordBytes = 4;

struct RecordingHeader {
    float startTime = 0;        // record 1: seconds since midnight at the start of the run
    float duration = 0;         // record 2: seconds
    MotorParameters motor;      // records 3..9
    float ctRed = 0;            // records 10..12: transformer flags as reals
    float ctBlue = 0;
    float ctYellow = 0;
    bool operator==(const RecordingHeader&) const = default;
};

struct RecordingTrailer {
    DerivedSample maxima{};
    DerivedSample minima{};
};

// A trailer whose extremes are all finite. Any other (only a corrupted file holds one)
// is unusable: the extremes are then taken from the samples, as for a recording without
// trailer.
bool trailerUsable(const RecordingTrailer& trailer);
// What the user is told then.
inline constexpr const char* kTrailerUnusableText = "结尾记录的极值无效，极值取自数据";

enum class RecordingCompleteness {
    Complete,       // 36 + 9·N records
    WithoutTrailer, // 12 + 9·N records: a run that did not end normally
    Damaged,        // any other length
};

struct RecordingLayout {
    RecordingCompleteness completeness = RecordingCompleteness::Damaged;
    // Whole samples present. In a damaged file, the whole 36-byte blocks after the header,
    // up to where the damage starts (a copy cut short is the usual cause). A trailer cut
    // short cannot be told from samples there, so the last of them may be its values.
    std::uint64_t sampleCount = 0;
    // Bytes of a damaged file after its whole samples: what they leave out.
    std::uint64_t damagedBytes = 0;
};

// What a file of this many bytes holds. Shorter than a header is damaged with no samples.
RecordingLayout recordingLayoutFor(std::uint64_t fileBytes);

// Why a header of a file this long cannot be a recording of this program or of the
// instrument's original program, or empty when it can. Every header these programs write
// holds transformer flags of exactly 0 or 1, a start time of day, a finite duration, a
// nameplate's motor values (0 where none was given) and at most as many samples as the
// serial line carries in the run, so a file of some other kind (a program, a text, a
// picture) fails one of these long before its bytes are taken as samples. The ranges are
// wide: values typed by hand and the original program's runs across midnight (whose
// duration is negative) pass.
std::string implausibleHeaderReason(const RecordingHeader& header, const RecordingLayout& layout);

// Writes a recording in the order a reception run produces it. Each sample is handed
// to the operating system as soon as it is appended, so a killed program loses nothing
// already received. Every operation reports failure (full disk, vanished folder); the
// reason is then in error(). A write that fails part-way (a full disk rarely stops on a
// sample's boundary) is cut back to the last whole part, so the file stays a readable
// recording without trailer, and nothing more is written to it.
class RecordingWriter {
public:
    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates the file empty (replacing an existing one).
    bool create(const std::filesystem::path& path);
    bool writeHeader(const RecordingHeader& header);
    bool appendSample(const RawFrame& sample) { return appendSamples(&sample, 1); }
    // In one write. A write cut short keeps the samples that reached the file whole.
    bool appendSamples(const RawFrame* samples, std::size_t count);
    bool appendTrailer(const DerivedSample& maxima, const DerivedSample& minima);
    // A manual run's duration is known only at its end.
    bool rewriteDuration(float seconds);
    bool close();

    bool isOpen() const { return m_file != nullptr; }
    const std::string& error() const { return m_error; }

private:
    // Appends whole units of `unitRecords` records, or writes in place at `atRecord`.
    bool writeRecords(const float* values, std::size_t count, std::optional<std::uint64_t> atRecord,
                      std::size_t unitRecords);
    bool append(const float* values, std::size_t count, std::size_t unitRecords);
    bool fail(const char* what);
    void cutBackToWholeBytes();

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::uint64_t m_wholeBytes = 0; // the file's length after its last complete header, sample or trailer
    bool m_writeFailed = false;
    std::string m_error;
    std::vector<unsigned char> m_bytes; // a write's records turned little-endian on a big-endian machine
};

// Reads a recording by record number; reading never changes the file.
class RecordingReader {
public:
    RecordingReader() = default;
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Opens the file and reads its header. False with a Chinese reason when the file
    // cannot be read, is too short to hold a header or holds a header no recording has
    // (implausibleHeaderReason).
    bool open(const std::filesystem::path& path);

    const RecordingHeader& header() const { return m_header; }
    RecordingCompleteness completeness() const { return m_layout.completeness; }
    std::uint64_t sampleCount() const { return m_layout.sampleCount; }
    const RecordingLayout& layout() const { return m_layout; }
    std::uint64_t fileBytes() const { return m_fileBytes; }

    // Samples first..first+count-1 (from 0), read in one block. False past the end.
    bool readSamples(std::uint64_t first, std::size_t count, std::vector<RawFrame>& out);
    bool readSample(std::uint64_t index, RawFrame& out);
    // The maxima and minima; only a complete recording has them.
    std::optional<RecordingTrailer> readTrailer();

    const std::string& error() const { return m_error; }
    // Whether a read failed in the system or found the file shorter than it was when
    // opened (it is being cut or replaced): what was read of it cannot be trusted.
    bool readFailed() const { return m_readFailed; }

private:
    bool readRecords(std::uint64_t firstRecord, std::size_t count, float* out);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::uint64_t m_fileBytes = 0;
    RecordingLayout m_layout;
    RecordingHeader m_header;
    std::string m_error;
    bool m_readFailed = false;
};

// A text for the user describing what the file holds ("完整", ...).
const char* completenessText(RecordingCompleteness completeness);

} // namespace keln

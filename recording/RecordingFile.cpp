/*
 * Reads and writes the recording format, a flat run of 4-byte little-endian reals split into
 * header, samples and trailer. recordingLayoutFor classifies a file by its length alone, and
 * RecordingReader::open combines that layout with implausibleHeaderReason to refuse files of other
 * kinds before any sample is read. Every writer operation goes through writeRecords, which keeps
 * m_wholeBytes, the length up to the last whole unit, so that a failed write can be cut back to
 * it; after one failure, every later write is refused. Every read goes through readRecords, which
 * bounds it by the length seen at open.
 */
#include "recording/RecordingFile.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "base/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace keln {

// readSamples hands a vector of RawFrame to readRecords as one contiguous float array, which works
// only if a frame is exactly nine floats with no padding.
static_assert(sizeof(RawFrame) == kSampleRecords * sizeof(float), "samples are read as one block of reals");

namespace {

// Byte i takes bits 8·i to 8·i+7 of the float's bit pattern, so byte 0 holds the lowest bits
// whatever the machine's own order.
void toLittleEndian(float value, unsigned char* out) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The inverse of toLittleEndian: byte i supplies bits 8·i to 8·i+7.
float fromLittleEndian(const unsigned char* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Plain fseek takes a long, which is 32 bits on Windows, so offsets past 2 GiB need the 64-bit
// variants.
bool seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

} // namespace

// The header takes 48 bytes, a sample 36 and the trailer 96; because 96 is not a multiple of 36,
// no length fits both the complete form and the form without trailer.
RecordingLayout recordingLayoutFor(std::uint64_t fileBytes) {
    constexpr std::uint64_t headerBytes = kHeaderRecords * kRecordBytes;
    constexpr std::uint64_t sampleBytes = kSampleRecords * kRecordBytes;
    constexpr std::uint64_t trailerBytes = kTrailerRecords * kRecordBytes;
    RecordingLayout layout;
    // A file of 0 to 47 bytes is damaged, with every byte counted as damaged and no samples.
    if (fileBytes < headerBytes) {
        layout.damagedBytes = fileBytes;
        return layout;
    }
    // Example: 48 + 96 + 72 = 216 bytes is complete, with 2 samples.
    if (fileBytes >= headerBytes + trailerBytes &&
        (fileBytes - headerBytes - trailerBytes) % sampleBytes == 0) {
        layout.completeness = RecordingCompleteness::Complete;
        layout.sampleCount = (fileBytes - headerBytes - trailerBytes) / sampleBytes;
        return layout;
    }
    // Otherwise every whole 36-byte block after the header counts as a sample: 120 bytes give 2
    // samples and no remainder (without trailer), and 130 bytes give 2 samples and 10 damaged
    // bytes.
    layout.sampleCount = (fileBytes - headerBytes) / sampleBytes;
    layout.damagedBytes = (fileBytes - headerBytes) % sampleBytes;
    if (layout.damagedBytes == 0)
        layout.completeness = RecordingCompleteness::WithoutTrailer;
    return layout;
}

// One NaN or infinity anywhere in either table makes the whole trailer unusable.
bool trailerUsable(const RecordingTrailer& trailer) {
    auto finite = [](const DerivedSample& table) {
        return std::all_of(table.begin(), table.end(), [](float v) { return std::isfinite(v); });
    };
    return finite(trailer.maxima) && finite(trailer.minima);
}

std::string implausibleHeaderReason(const RecordingHeader& h, const RecordingLayout& layout) {
    // Each test is written negated so that NaN, which fails every comparison, is refused as well.
    for (float flag : {h.ctRed, h.ctBlue, h.ctYellow})
        if (!(flag == 0.0f || flag == 1.0f)) return "其中的互感器使用状态不是 0 或 1";
    // Both ends are inclusive: 0 and 86400 pass.
    if (!(h.startTime >= 0 && h.startTime <= 86400)) return "其中的开始时间不是一天之内的时刻";
    // The original program's clock restarts at midnight: a manual run across it was
    // written with a negative duration, down to minus a day.
    if (!(h.duration >= -86400.0f) || !std::isfinite(h.duration)) return "其中的记录时长无效";
    struct Range {
        const char* name;
        float highest;
    };
    // Far beyond any nameplate, so a value typed with a slip of the decimal point still
    // passes; 0 is a value not given. Below a millionth is no one's value: it is what the
    // bytes of other files (small integers, addresses) read as.
    static constexpr Range kRanges[7] = {{"极数", 1000},       {"额定功率", 1e6f},   {"额定电流", 1e6f},
                                         {"额定效率", 1000},   {"空载电流", 1e6f},   {"空载功率", 1e6f},
                                         {"额定电压", 1e6f}};
    // kRanges is indexed like values(), so its seven entries must follow the order of header
    // records 3 to 9; each value is either 0 or lies between 1e-6 and its own ceiling.
    const auto motor = h.motor.values();
    for (std::size_t i = 0; i < motor.size(); ++i)
        if (!(motor[i] == 0 || (motor[i] >= 1e-6f && motor[i] <= kRanges[i].highest)))
            return std::string("其中的电机") + kRanges[i].name + "不在铭牌可能的范围内";
    // Applied after the range check: 4 poles pass, 4.5 do not.
    if (motor[0] != std::floor(motor[0])) return "其中的电机极数不是整数";
    // 33 bytes a frame at 9600 baud: under 30 frames a second. A timed run of the
    // original program that crossed midnight never reached its end and ran on until
    // stopped by hand, with the configured duration on file: two days more are allowed.
    if (layout.completeness == RecordingCompleteness::Complete) {
        // A negative duration from a run across midnight is turned back into elapsed seconds:
        // -3600 gives 82800.
        const double seconds = h.duration < 0 ? h.duration + 86400.0 : h.duration;
        constexpr double kFramesPerSecond = 30, kSlackSeconds = 2 * 86400.0;
        // Example: a duration of 60 s allows at most 30 · (60 + 172800) = 5185800 samples. Files
        // without trailer and damaged files skip this test.
        if (static_cast<double>(layout.sampleCount) > kFramesPerSecond * (seconds + kSlackSeconds))
            return "其中的数据个数（" + std::to_string(layout.sampleCount) + "）远多于记录时长 " +
                   formatShortest(h.duration) + " 秒内仪器能发送的个数";
    }
    return {};
}

const char* completenessText(RecordingCompleteness completeness) {
    switch (completeness) {
    case RecordingCompleteness::Complete: return "完整";
    case RecordingCompleteness::WithoutTrailer: return "无结尾记录（接收未正常结束）";
    case RecordingCompleteness::Damaged: return "已损坏";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// --- writer -----------------------------------------------------------------

RecordingWriter::~RecordingWriter() {
    if (m_file)
        std::fclose(m_file);
}

bool RecordingWriter::fail(const char* what) {
    // A failing call that left errno at 0 still gets a reason, that of EIO.
    m_error = std::string(what) + quotedPath(m_path) + "：" + systemReason(errno ? errno : EIO);
    return false;
}

bool RecordingWriter::create(const std::filesystem::path& path) {
    // Any error set by closing the previous file is erased by the clear below.
    if (m_file)
        close();
    m_path = path;
    m_error.clear();
    std::string reason;
    m_file = openFile(path, "w+b", &reason);
    // A new file starts with no whole bytes, and writing is allowed again even after an earlier
    // failure.
    m_wholeBytes = 0;
    m_writeFailed = false;
    if (!m_file) {
        m_error = "无法创建记录文件" + quotedPath(m_path) + "：" + reason;
        return false;
    }
    // Unbuffered: every append goes straight to the operating system.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    return true;
}

bool RecordingWriter::writeRecords(const float* values, std::size_t count,
                                   std::optional<std::uint64_t> atRecord, std::size_t unitRecords) {
    if (!m_file) {
        m_error = "记录文件未打开。";
        return false;
    }
    if (m_writeFailed)
        return false; // m_error still says why
    // On a little-endian machine the reals' own bytes are the records.
    const std::size_t byteCount = count * kRecordBytes;
    const void* bytes = values;
    // if constexpr drops the conversion on little-endian machines, where the caller's float array
    // is written as it stands.
    if constexpr (std::endian::native != std::endian::little) {
        m_bytes.resize(byteCount);
        for (std::size_t i = 0; i < count; ++i)
            toLittleEndian(values[i], &m_bytes[i * kRecordBytes]);
        bytes = m_bytes.data();
    }
    // errno is cleared so that fail reports this write's reason and not one left over from an
    // earlier call.
    errno = 0;
    // Appends need no seek: the position stays at the end except while a record is
    // rewritten by number.
    if (atRecord && !seekTo(m_file, (*atRecord - 1) * kRecordBytes))
        return fail("无法定位记录文件");
    const std::size_t written = std::fwrite(bytes, 1, byteCount, m_file);
    if (written != byteCount || std::fflush(m_file) != 0) {
        fail("写入记录文件失败");
        m_writeFailed = true;
        // The units that reached the file whole stay in it.
        if (!atRecord && unitRecords != 0) {
            const std::size_t unitBytes = unitRecords * kRecordBytes;
            m_wholeBytes += written / unitBytes * unitBytes;
        }
        // The file is cut back to m_wholeBytes even when nothing partial reached it, so its length
        // always ends on a whole unit.
        cutBackToWholeBytes();
        return false;
    }
    // Back to the end, whose place is known (a seek to the end would ask the system for
    // the file's length every time): the header is written into an empty file.
    if (atRecord &&
        !seekTo(m_file, std::max<std::uint64_t>(m_wholeBytes, (*atRecord - 1 + count) * kRecordBytes)))
        return fail("无法定位记录文件");
    // Here the position is back at the end. The header written at record 1 into an empty file
    // lands at byte 48, its own end, because m_wholeBytes is still 0; a duration rewritten at
    // record 2 ends at byte 8 and returns to m_wholeBytes.
    return true;
}

void RecordingWriter::cutBackToWholeBytes() {
    // Part of a sample at the end would make the whole file unreadable; the reason
    // already in m_error stays the one the user sees.
    std::clearerr(m_file);
    truncateOpenFile(m_file, m_wholeBytes);
    std::fseek(m_file, 0, SEEK_END);
}

bool RecordingWriter::append(const float* values, std::size_t count, std::size_t unitRecords) {
    if (!writeRecords(values, count, {}, unitRecords)) return false;
    // m_wholeBytes grows here only after the whole write has succeeded; on the failing path,
    // writeRecords adds the surviving units itself.
    m_wholeBytes += count * kRecordBytes;
    return true;
}

bool RecordingWriter::writeHeader(const RecordingHeader& h) {
    const auto m = h.motor.values();
    const float records[kHeaderRecords] = {h.startTime, h.duration, m[0],    m[1],     m[2],       m[3],
                                           m[4],        m[5],       m[6],    h.ctRed, h.ctBlue, h.ctYellow};
    if (!writeRecords(records, kHeaderRecords, 1, 0)) return false;
    // The header's 48 bytes become the whole length, so a later cut-back never removes the header.
    m_wholeBytes = kHeaderRecords * kRecordBytes;
    return true;
}

bool RecordingWriter::appendSamples(const RawFrame* samples, std::size_t count) {
    // An empty batch writes nothing and reports whether the writer could still write.
    if (count == 0) return m_file && !m_writeFailed;
    // count frames are count · 9 consecutive floats (see the static_assert), written at once and
    // cut back in 9-record units.
    return append(samples->data(), count * kSampleRecords, kSampleRecords);
}

bool RecordingWriter::appendTrailer(const DerivedSample& maxima, const DerivedSample& minima) {
    float records[kTrailerRecords];
    std::copy(maxima.begin(), maxima.end(), records);
    // Maxima fill trailer records 1 to 12 and minima 13 to 24; readTrailer splits them at the same
    // place.
    std::copy(minima.begin(), minima.end(), records + 12);
    return append(records, kTrailerRecords, kTrailerRecords);
}

bool RecordingWriter::rewriteDuration(float seconds) {
    // Header record 2, written in place; writeRecords then moves the position back to the end.
    return writeRecords(&seconds, 1, 2, 0);
}

bool RecordingWriter::close() {
    if (!m_file)
        return true;
    errno = 0;
    // m_file is dropped even when fclose fails, because the stream cannot be used after fclose in
    // either case.
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok || fail("关闭记录文件失败");
}

// --- reader -----------------------------------------------------------------

RecordingReader::~RecordingReader() {
    if (m_file)
        std::fclose(m_file);
}

bool RecordingReader::open(const std::filesystem::path& path) {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path = path;
    m_error.clear();
    // All state is reset first, so a failed open leaves an empty header and a damaged layout with
    // no samples.
    m_fileBytes = 0;
    m_layout = {};
    m_header = {};
    m_readFailed = false;
    std::string reason;
    m_file = openFile(path, "rb", &reason);
    if (!m_file) {
        m_error = "无法打开记录文件" + quotedPath(path) + "：" + reason + "。";
        return false;
    }
    std::error_code ec;
    // The size is taken from the file system by path, not from the open stream.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        m_error = "无法读取记录文件" + quotedPath(path) + "：" + systemReason(ec);
        return false;
    }
    m_fileBytes = size;
    // The layout is set before the length check, so layout() describes even a file too short for a
    // header.
    m_layout = recordingLayoutFor(size);
    if (size < kHeaderRecords * kRecordBytes) {
        m_error = "文件" + quotedPath(path) + "太短（" + std::to_string(size) + " 字节），不是本程序的记录文件。";
        return false;
    }
    float records[kHeaderRecords];
    if (!readRecords(1, kHeaderRecords, records))
        return false;
    m_header.startTime = records[0];
    m_header.duration = records[1];
    // Records 3 to 9 become the motor data in the order in which writeHeader took them from
    // values().
    m_header.motor = MotorParameters::fromValues({records[2], records[3], records[4], records[5], records[6],
                                                  records[7], records[8]});
    m_header.ctRed = records[9];
    m_header.ctBlue = records[10];
    m_header.ctYellow = records[11];
    if (const std::string reason = implausibleHeaderReason(m_header, m_layout); !reason.empty()) {
        m_error = "文件" + quotedPath(path) + "不是本程序的记录文件：" + reason + "。";
        return false;
    }
    return true;
}

bool RecordingReader::readRecords(std::uint64_t firstRecord, std::size_t count, float* out) {
    if (!m_file) {
        m_error = "记录文件未打开。";
        return false;
    }
    // endByte is the offset just past the last requested record: records 1 to 12 end at byte 48.
    const std::uint64_t endByte = (firstRecord - 1 + count) * kRecordBytes;
    if (firstRecord < 1 || endByte > m_fileBytes) {
        m_error = "读取超出记录文件" + quotedPath(m_path) + "的末尾。";
        return false;
    }
    const std::size_t byteCount = count * kRecordBytes;
    errno = 0;
    // The read is checked against the length seen at open; a short read with errno still 0 means
    // the file has shrunk since then.
    if (!seekTo(m_file, (firstRecord - 1) * kRecordBytes) ||
        std::fread(out, 1, byteCount, m_file) != byteCount) {
        // m_readFailed stays set until the next open; a read past the end refused above does not
        // set it.
        m_error = "读取记录文件" + quotedPath(m_path) + "失败：" + (errno ? systemReason(errno) : "文件已变短");
        m_readFailed = true;
        return false;
    }
    // On a little-endian machine the records are the reals' own bytes.
    if constexpr (std::endian::native != std::endian::little)
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char bytes[kRecordBytes];
            std::memcpy(bytes, &out[i], kRecordBytes);
            out[i] = fromLittleEndian(bytes);
        }
    return true;
}

bool RecordingReader::readSamples(std::uint64_t first, std::size_t count, std::vector<RawFrame>& out) {
    // out is resized first so that readRecords can write the frames straight into its storage; on
    // any failure it is emptied.
    out.resize(count);
    if (count == 0)
        return true;
    if (first + count > m_layout.sampleCount) {
        m_error = "读取超出记录文件" + quotedPath(m_path) + "的末尾。";
        out.clear();
        return false;
    }
    // Sample k (counted from 0) starts at record 13 + 9·k, so sample 0 starts at record 13, which
    // is byte 48.
    if (!readRecords(kHeaderRecords + 1 + first * kSampleRecords, count * kSampleRecords, out.front().data())) {
        out.clear();
        return false;
    }
    return true;
}

bool RecordingReader::readSample(std::uint64_t index, RawFrame& out) {
    if (index >= m_layout.sampleCount) {
        m_error = "读取超出记录文件" + quotedPath(m_path) + "的末尾。";
        return false;
    }
    return readRecords(kHeaderRecords + 1 + index * kSampleRecords, kSampleRecords, out.data());
}

std::optional<RecordingTrailer> RecordingReader::readTrailer() {
    // A file without trailer or a damaged file gives nothing here; otherwise the 24 trailer
    // records follow the last sample.
    if (m_layout.completeness != RecordingCompleteness::Complete)
        return std::nullopt;
    float records[kTrailerRecords];
    if (!readRecords(kHeaderRecords + 1 + m_layout.sampleCount * kSampleRecords, kTrailerRecords, records))
        return std::nullopt;
    RecordingTrailer trailer;
    std::copy(records, records + 12, trailer.maxima.begin());
    std::copy(records + 12, records + 24, trailer.minima.begin());
    return trailer;
}

} // namespace keln

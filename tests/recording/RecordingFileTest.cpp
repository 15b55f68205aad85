#include "platform/AtomicFile.h"
#include "recording/RecordingFile.h"
#include "support/FileSizeLimit.h"
#include "support/SparseFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace keln {
namespace {

RecordingHeader sampleHeader() {
    RecordingHeader h;
    h.startTime = 36000.5f;
    h.duration = 10;
    h.motor = {4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380};
    h.ctRed = 1, h.ctBlue = 0, h.ctYellow = 1;
    return h;
}

RawFrame frame(float base) { return {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8}; }

float recordAt(const std::string& bytes, int record) {
    float v;
    std::memcpy(&v, bytes.data() + 4 * (record - 1), 4); // the test machine is little-endian
    return v;
}

TEST(RecordingFile, WritesTheRecordsOfARun) {
    test::TempDir dir;
    const auto path = dir / "TEMP.KLX";
    RecordingWriter w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.writeHeader(sampleHeader()));
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(w.appendSample(frame(10.0f * n)));
    DerivedSample max{}, min{};
    max.fill(-100000);
    min.fill(100000);
    max[2] = -5.5f;
    ASSERT_TRUE(w.appendTrailer(max, min));
    ASSERT_TRUE(w.rewriteDuration(95.5f));
    ASSERT_TRUE(w.close());

    std::string bytes;
    ASSERT_TRUE(readWholeFile(path, bytes, nullptr));
    ASSERT_EQ(bytes.size(), 252u); // 63 records
    EXPECT_EQ(recordAt(bytes, 1), 36000.5f);
    EXPECT_EQ(recordAt(bytes, 2), 95.5f);
    EXPECT_EQ(recordAt(bytes, 4), 7.5f);
    EXPECT_EQ(recordAt(bytes, 9), 380.0f);
    EXPECT_EQ(recordAt(bytes, 10), 1.0f); // red
    EXPECT_EQ(recordAt(bytes, 11), 0.0f); // blue
    EXPECT_EQ(recordAt(bytes, 12), 1.0f); // yellow
    EXPECT_EQ(recordAt(bytes, 13), 0.0f);
    EXPECT_EQ(recordAt(bytes, 13 + 9 * 2 + 8), 28.0f);
    EXPECT_EQ(recordAt(bytes, 13 + 27 + 2), -5.5f);
    EXPECT_EQ(recordAt(bytes, 63), 100000.0f);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4 * 9 + 3]), 0x3Fu); // 1.0f little-endian: 00 00 80 3F

    RecordingReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.completeness(), RecordingCompleteness::Complete);
    EXPECT_EQ(r.sampleCount(), 3u);
    RecordingHeader expected = sampleHeader();
    expected.duration = 95.5f;
    EXPECT_EQ(r.header(), expected);
    std::vector<RawFrame> samples;
    ASSERT_TRUE(r.readSamples(0, 3, samples));
    EXPECT_EQ(samples[2], frame(20));
    RawFrame one;
    ASSERT_TRUE(r.readSample(1, one));
    EXPECT_EQ(one, frame(10));
    const auto trailer = r.readTrailer();
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->maxima[2], -5.5f);
    EXPECT_EQ(trailer->minima[11], 100000.0f);
    EXPECT_FALSE(r.readSample(3, one));
    EXPECT_FALSE(r.readSamples(2, 2, samples));
}

TEST(RecordingFile, LayoutByLength) {
    struct Case {
        std::uint64_t bytes;
        RecordingCompleteness completeness;
        std::uint64_t samples;
        std::uint64_t damagedBytes;
    };
    using C = RecordingCompleteness;
    // A damaged file counts the whole samples after its header, whatever its extra bytes.
    const Case cases[] = {
        {144, C::Complete, 0, 0},      {252, C::Complete, 3, 0},  {144 + 36 * 1000, C::Complete, 1000, 0},
        {48, C::WithoutTrailer, 0, 0}, {48 + 36 * 7, C::WithoutTrailer, 7, 0},
        {0, C::Damaged, 0, 0},         {47, C::Damaged, 0, 47},   {44, C::Damaged, 0, 44},
        {48 + 36 * 2 + 20, C::Damaged, 2, 20},
        {48 + 36 * 2 + 21, C::Damaged, 2, 21},
        {252 + 2, C::Damaged, 5, 26}, // a complete 3-sample file and 2 bytes more
        {252 + 4, C::Damaged, 5, 28}, // ... 4 bytes more
        {252 - 2, C::Damaged, 5, 22}, // ... cut 2 bytes short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const RecordingLayout layout = recordingLayoutFor(c.bytes);
        EXPECT_EQ(layout.completeness, c.completeness);
        EXPECT_EQ(layout.sampleCount, c.samples);
        EXPECT_EQ(layout.damagedBytes, c.damagedBytes);
    }
}

TEST(RecordingFile, RunWithoutTrailerKeepsItsSamples) {
    test::TempDir dir;
    const auto path = dir / "cut.KLX";
    {
        RecordingWriter w;
        ASSERT_TRUE(w.create(path));
        ASSERT_TRUE(w.writeHeader(sampleHeader()));
        ASSERT_TRUE(w.appendSample(frame(1)));
        ASSERT_TRUE(w.appendSample(frame(2)));
        // the program ends here: no trailer, no close
    }
    RecordingReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.completeness(), RecordingCompleteness::WithoutTrailer);
    EXPECT_EQ(r.sampleCount(), 2u);
    EXPECT_EQ(r.header().duration, 10.0f);
    EXPECT_FALSE(r.readTrailer());
    RawFrame last;
    ASSERT_TRUE(r.readSample(1, last));
    EXPECT_EQ(last, frame(2));
}

// Byte offsets beyond 2 GB (a signed 32-bit long, as the Windows C runtime's fseek takes)
// are reached: a run of three weeks at the instrument's rate is that long.
TEST(RecordingFile, ARecordingBeyondTwoGigabytesIsReadToItsEnd) {
    test::TempDir dir;
    const auto path = dir / "long.KLN";
    const std::uint64_t samples = 60'000'000;
    const std::uint64_t bytes = 48 + 36 * samples + 96;
    ASSERT_GT(bytes, 0x8000'0000u);
    RecordingHeader header = sampleHeader();
    header.duration = 24 * 86400; // the run that received them at the instrument's rate
    RecordingWriter w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.writeHeader(header));
    ASSERT_TRUE(w.close());
    if (!test::extendSparse(path, bytes))
        GTEST_SKIP() << "the temporary folder's file system cannot hold a file of " << bytes << " bytes";
    // The last sample, written in place.
    std::FILE* file = openFile(path, "r+b");
    ASSERT_NE(file, nullptr);
    const RawFrame last = frame(7);
    const std::uint64_t lastAt = 48 + 36 * (samples - 1);
#ifdef _WIN32
    ASSERT_EQ(_fseeki64(file, static_cast<__int64>(lastAt), SEEK_SET), 0);
#else
    ASSERT_EQ(fseeko(file, static_cast<off_t>(lastAt), SEEK_SET), 0);
#endif
    ASSERT_EQ(std::fwrite(last.data(), sizeof(float), last.size(), file), last.size()); // little-endian
    ASSERT_EQ(std::fclose(file), 0);

    RecordingReader r;
    ASSERT_TRUE(r.open(path)) << r.error();
    EXPECT_EQ(r.fileBytes(), bytes);
    EXPECT_EQ(r.completeness(), RecordingCompleteness::Complete);
    EXPECT_EQ(r.sampleCount(), samples);
    EXPECT_EQ(r.header(), header);
    RawFrame read;
    ASSERT_TRUE(r.readSample(samples - 1, read)) << r.error();
    EXPECT_EQ(read, last);
    ASSERT_TRUE(r.readSample(samples - 2, read));
    EXPECT_EQ(read, RawFrame{});
    EXPECT_TRUE(r.readTrailer().has_value());
}

TEST(RecordingFile, UnreadableOrTooShortFilesGiveAnError) {
    test::TempDir dir;
    std::ofstream(dir / "short.KLN", std::ios::binary) << std::string(47, '\0');
    std::ofstream(dir / "empty.KLN", std::ios::binary);
    for (const char* name : {"short.KLN", "empty.KLN", "missing.KLN", "."}) {
        RecordingReader r;
        EXPECT_FALSE(r.open(dir / name)) << name;
        EXPECT_NE(r.error().find("文件"), std::string::npos) << r.error();
        RawFrame f;
        EXPECT_FALSE(r.readSample(0, f));
    }
}

TEST(RecordingFile, FailingWritesAreReported) {
    test::TempDir dir;
    // A full disk and a device stand-in exist only where the file size limit and
    // /dev/full do; the vanished folder is everywhere.
#ifndef _WIN32
    RecordingWriter w;
    ASSERT_TRUE(w.create(dir / "TEMP.KLX"));
    {
        const test::FileSizeLimit full(10); // the disk fills up within the header
        EXPECT_FALSE(w.writeHeader(sampleHeader()));
        EXPECT_NE(w.error().find("写入记录文件失败"), std::string::npos) << w.error();
        EXPECT_FALSE(w.appendSample(frame(1)));
    }

    // A device is no place for a recording (and would not say when it is full).
    std::filesystem::create_symlink("/dev/full", dir / "device.KLX");
    RecordingWriter device;
    EXPECT_FALSE(device.create(dir / "device.KLX"));
    EXPECT_NE(device.error().find("设备"), std::string::npos) << device.error();
#endif

    RecordingWriter gone;
    EXPECT_FALSE(gone.create(dir / "no-such-folder" / "TEMP.KLX"));
    EXPECT_NE(gone.error().find("无法创建记录文件"), std::string::npos);
    EXPECT_FALSE(gone.appendSample(frame(1)));
}

TEST(RecordingFile, AWriteCutShortLeavesTheLastWholePart) {
#ifdef _WIN32
    GTEST_SKIP() << test::kNoFileSizeLimit;
#else
    // The disk fills up part-way into a write: what stays is a readable recording.
    struct Case {
        const char* where;
        rlim_t limit;      // bytes the disk takes
        int failingStep;   // 0 header, 1 a sample, 2 three samples in one write, 3 trailer
        std::uint64_t bytes;
        RecordingCompleteness completeness;
        std::uint64_t samples;
    };
    using C = RecordingCompleteness;
    const Case cases[] = {
        {"in the header", 30, 0, 0, C::Damaged, 0},
        {"in the first sample", 48 + 4, 1, 48, C::WithoutTrailer, 0},
        {"in the second sample", 48 + 36 + 20, 2, 48 + 36, C::WithoutTrailer, 1},
        {"at the second sample's start", 48 + 36, 2, 48 + 36, C::WithoutTrailer, 1},
        {"in the fourth sample", 48 + 3 * 36 + 10, 2, 48 + 3 * 36, C::WithoutTrailer, 3},
        {"in the trailer", 48 + 4 * 36 + 50, 3, 48 + 4 * 36, C::WithoutTrailer, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        test::TempDir dir;
        const auto path = dir / "TEMP.KLX";
        RecordingWriter w;
        ASSERT_TRUE(w.create(path));
        int failed = -1;
        {
            test::FileSizeLimit disk(c.limit);
            DerivedSample max{}, min{};
            const std::function<bool()> steps[] = {
                [&] { return w.writeHeader(sampleHeader()); }, [&] { return w.appendSample(frame(1)); },
                [&] {
                    const RawFrame batch[] = {frame(2), frame(3), frame(4)};
                    return w.appendSamples(batch, 3);
                },
                [&] { return w.appendTrailer(max, min); }};
            for (int i = 0; i < 4 && failed < 0; ++i)
                if (!steps[i]()) failed = i;
        }
        EXPECT_EQ(failed, c.failingStep);
        EXPECT_NE(w.error().find("写入记录文件失败"), std::string::npos) << w.error();
        // Room again, but a sample after the gap would be out of place: nothing more is written.
        EXPECT_FALSE(w.appendSample(frame(9)));
        EXPECT_TRUE(w.close());
        EXPECT_EQ(std::filesystem::file_size(path), c.bytes);
        const RecordingLayout layout = recordingLayoutFor(c.bytes);
        EXPECT_EQ(layout.completeness, c.completeness);
        EXPECT_EQ(layout.sampleCount, c.samples);
        if (c.samples > 0) {
            RecordingReader r;
            ASSERT_TRUE(r.open(path));
            RawFrame last;
            ASSERT_TRUE(r.readSample(c.samples - 1, last));
            EXPECT_EQ(last, frame(static_cast<float>(c.samples)));
        }
    }
#endif
}

} // namespace
} // namespace keln

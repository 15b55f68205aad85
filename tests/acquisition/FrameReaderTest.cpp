#include "acquisition/FrameReader.h"
#include "acquisition/InstrumentSimulator.h"
#include "base/MeterReal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace keln {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames with distinct values, and their bytes as the instrument sends them.
struct Stream {
    std::vector<RawFrame> frames;
    Bytes bytes;
};

Stream makeStream(int count, double corruptRate = 0, std::uint64_t seed = 1) {
    SimulationOptions options;
    options.profile = LoadProfile::Cyclic;
    options.periodSeconds = 3;
    options.noise = 0.01f;
    options.corruptRate = corruptRate;
    options.seed = seed;
    InstrumentSimulator simulator(options);
    Stream s;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = s.bytes.size();
        simulator.appendNextFrame(s.bytes);
        RawFrame f;
        for (int k = 0; k < 9; ++k)
            f[k] = DecodeMeterReal(s.bytes[at + 3 + 3 * k], s.bytes[at + 4 + 3 * k], s.bytes[at + 5 + 3 * k]);
        s.frames.push_back(f);
    }
    return s;
}

// Feeds bytes in chunks of the given size, collecting every frame that comes out; at
// the end the line ends and the rest comes out too.
struct Fed {
    std::vector<RawFrame> beforeEnd;
    std::vector<RawFrame> all;
};

Fed feed(const Bytes& bytes, RunKind kind, std::size_t chunk) {
    ReceiveBuffer buffer;
    FrameReader reader(buffer, kind);
    Fed out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        buffer.arrive(bytes.data() + at, std::min(chunk, bytes.size() - at));
        while (auto f = reader.nextFrame())
            out.beforeEnd.push_back(*f);
    }
    out.all = out.beforeEnd;
    reader.lineEnded();
    while (auto f = reader.nextFrame())
        out.all.push_back(*f);
    return out;
}

TEST(ReceiveBuffer, TakesTheWaitingBytesOnlyOnceMoreThanAHundredWait) {
    ReceiveBuffer buffer;
    const Bytes bytes(150, 0xAA);
    buffer.arrive(bytes.data(), 100);
    EXPECT_FALSE(buffer.take());
    EXPECT_EQ(buffer.writeCursor(), 1u);
    EXPECT_EQ(buffer.waitingBytes(), 100u);

    buffer.arrive(bytes.data(), 1);
    EXPECT_TRUE(buffer.take());
    EXPECT_EQ(buffer.writeCursor(), 102u); // n bytes: last position n, next n + 1
    EXPECT_EQ(buffer.waitingBytes(), 0u);

    buffer.arrive(bytes.data(), 7);
    EXPECT_FALSE(buffer.take());
    EXPECT_TRUE(buffer.takeRemaining()); // the line ended: whatever waits
    EXPECT_EQ(buffer.writeCursor(), 109u);
    EXPECT_FALSE(buffer.takeRemaining());

    buffer.reset();
    EXPECT_EQ(buffer.writeCursor(), 1u);
    EXPECT_EQ(buffer.readCursor, 1u);
    EXPECT_EQ(buffer.heldBytes(), 0u);
}

TEST(FrameReader, FindFrameSyncStopsOnTheFirstSyncItSees) {
    struct Case {
        Bytes bytes;
        std::uint64_t stop; // 0: no sync found
    };
    const Case cases[] = {
        {{0x00, 0x12, 0x34, 0x56}, 4},
        {{0x12, 0x34, 0x56}, 3},
        // The byte that fails the second test is not tried as a 0x12: the sync
        // starting at the second byte is missed and the next one found.
        {{0x12, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56}, 7},
        {{0x12, 0x12, 0x34, 0x56}, 0},
        {{0x12, 0x34, 0x12, 0x34, 0x56}, 0},
        {{0x12, 0x34, 0x34, 0x12, 0x34, 0x56}, 6},
        {{0x56, 0x34, 0x12, 0x00}, 0},
    };
    for (const Case& c : cases) {
        // Whole, and byte by byte: an interrupted search resumes where it stopped.
        for (std::size_t chunk : {c.bytes.size(), std::size_t{1}}) {
            ReceiveBuffer buffer;
            FrameReader reader(buffer, RunKind::Timed);
            reader.lineEnded();
            bool found = false;
            for (std::size_t at = 0; at < c.bytes.size() && !found; at += chunk) {
                buffer.arrive(c.bytes.data() + at, std::min(chunk, c.bytes.size() - at));
                found = reader.findFrameSync();
            }
            EXPECT_EQ(found ? buffer.readCursor : 0, c.stop)
                << "case ending at " << c.stop << ", chunk " << chunk;
            EXPECT_LE(buffer.readCursor, buffer.writeCursor());
        }
    }
}

TEST(FrameReader, DecodeFrameWaitsForAllValueBytes) {
    Bytes bytes{0x12, 0x34, 0x56};
    const float values[9] = {1.0f, 220.0f, 1.75f, -10.0f, 219.5f, -1.75f, 0.0f, 358.3984375f, 0.25f};
    for (float v : values) {
        const MeterRealBytes b = EncodeMeterReal(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    ReceiveBuffer buffer;
    FrameReader reader(buffer, RunKind::Timed);
    reader.lineEnded();
    buffer.arrive(bytes.data(), 29); // one value byte short
    ASSERT_TRUE(reader.findFrameSync());
    RawFrame frame{};
    EXPECT_FALSE(reader.decodeFrame(frame));
    EXPECT_EQ(buffer.readCursor, 3u);
    buffer.arrive(bytes.data() + 29, 1);
    ASSERT_TRUE(reader.decodeFrame(frame));
    EXPECT_EQ(buffer.readCursor, 31u); // after the 27 value bytes
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), values));
}

TEST(FrameReader, BothKindsOfRunReadEveryFrameHoweverTheBytesArrive) {
    const Stream clean = makeStream(200);
    const Stream stray = makeStream(200, 0.5, 7); // stray bytes after half the frames
    for (const Stream* s : {&clean, &stray})
        for (RunKind kind : {RunKind::Manual, RunKind::Timed})
            for (std::size_t chunk :
                 {std::size_t{1}, std::size_t{13}, std::size_t{33}, std::size_t{101}, std::size_t{4096}}) {
                const Fed fed = feed(s->bytes, kind, chunk);
                SCOPED_TRACE(testing::Message() << (s == &clean ? "clean" : "stray") << " kind " << int(kind)
                                                << " chunk " << chunk);
                EXPECT_EQ(fed.all, s->frames);
                // Waiting for more than 100 bytes holds back at most the last few frames.
                EXPECT_GE(fed.beforeEnd.size(), s->frames.size() - 5);
            }
}

TEST(FrameReader, ManualRunSkipsThreeBytesUnseenTimedRunSearchesThem) {
    // Frames followed by only two bytes: the manual run's blind skip eats the next
    // frame's 0x12 and loses that frame, the timed run finds every one.
    const Stream s = makeStream(6);
    Bytes shortGaps;
    for (std::size_t i = 0; i < s.frames.size(); ++i)
        shortGaps.insert(shortGaps.end(), s.bytes.begin() + i * 33, s.bytes.begin() + i * 33 + 32);
    EXPECT_EQ(feed(shortGaps, RunKind::Timed, 1000).all, s.frames);
    const Fed manual = feed(shortGaps, RunKind::Manual, 1000);
    EXPECT_EQ(manual.all, (std::vector<RawFrame>{s.frames[0], s.frames[2], s.frames[4]}));
}

TEST(FrameReader, FirstFrameIsTheFirstCompleteOneAfterJoiningMidStream) {
    const Stream s = makeStream(10);
    const Bytes joined(s.bytes.begin() + 20, s.bytes.end());
    const Fed fed = feed(joined, RunKind::Manual, 64);
    EXPECT_EQ(fed.all, std::vector<RawFrame>(s.frames.begin() + 1, s.frames.end()));
}

TEST(FrameReader, PositionsStayExactAndMemoryConstantPastTwoToTheTwentyFour) {
    // 20 MB: more than a cursor held in a 32-bit real can count, and more than five
    // hours of the line. One second of frames replayed, fed as the port delivers it.
    const Stream second = makeStream(29);
    const std::uint64_t repeats = 20'000'000 / second.bytes.size() + 1;
    ReceiveBuffer buffer;
    FrameReader reader(buffer, RunKind::Timed);
    std::uint64_t frames = 0;
    std::size_t mostHeld = 0;
    bool allMatch = true;
    for (std::uint64_t r = 0; r < repeats; ++r) {
        buffer.arrive(second.bytes.data(), second.bytes.size());
        while (auto f = reader.nextFrame()) {
            allMatch = allMatch && *f == second.frames[frames % second.frames.size()];
            ++frames;
        }
        mostHeld = std::max(mostHeld, buffer.heldBytes());
    }
    reader.lineEnded();
    while (auto f = reader.nextFrame()) {
        allMatch = allMatch && *f == second.frames[frames % second.frames.size()];
        ++frames;
    }
    const std::uint64_t sent = repeats * second.bytes.size();
    ASSERT_GT(sent, std::uint64_t{1} << 24);
    EXPECT_EQ(buffer.writeCursor(), sent + 1);
    EXPECT_EQ(frames, repeats * second.frames.size());
    EXPECT_TRUE(allMatch);
    EXPECT_LT(mostHeld, 8192u);
}

TEST(FrameReader, AStreamWithoutSyncIsSearchedWithoutPilingUp) {
    ReceiveBuffer buffer;
    FrameReader reader(buffer, RunKind::Manual);
    const Bytes noise(960, 0x12); // 0x12 0x12 ... never a sync
    for (int second = 0; second < 1000; ++second) {
        buffer.arrive(noise.data(), noise.size());
        EXPECT_FALSE(reader.nextFrame());
    }
    EXPECT_EQ(buffer.writeCursor(), 960'000u + 1);
    EXPECT_LT(buffer.heldBytes(), 8192u);
}

} // namespace
} // namespace keln

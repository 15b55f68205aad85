// The frames found in a stream of line bytes must not depend on how the port hands
// the bytes over, and must be the ones a plain scan of the whole stream finds.
//
// Input: byte 0 picks the kind of run (bit 0: manual), bytes 1..4 seed the chunk
// sizes, the rest is the line.
#include "FuzzSupport.h"

#include "acquisition/FrameReader.h"
#include "base/MeterReal.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

using keln::RawFrame;
using keln::RunKind;
using keln::fuzz::expect;

// The frames of a whole stream with every byte at hand: search the sync (a byte that
// fails a test is not tried again as a 0x12), decode the 27 value bytes after it, and
// in a manual run skip three bytes unseen.
std::vector<RawFrame> scanned(const std::uint8_t* line, std::size_t size, RunKind kind) {
    std::vector<RawFrame> frames;
    std::size_t at = 0;
    for (;;) {
        int matched = 0;
        while (at < size && !(matched == 2 && line[at] == keln::kSync[2])) {
            matched = line[at] == keln::kSync[matched] ? matched + 1 : 0;
            ++at;
        }
        if (at >= size || size - at - 1 < keln::kFrameValueBytes) return frames;
        RawFrame frame;
        for (int k = 0; k < 9; ++k) {
            const std::uint8_t* b = line + at + 1 + 3 * k;
            frame[static_cast<std::size_t>(k)] = keln::DecodeMeterReal(b[0], b[1], b[2]);
        }
        frames.push_back(frame);
        at += 1 + keln::kFrameValueBytes + (kind == RunKind::Manual ? 3 : 0);
    }
}

// Feeds the line in the given chunks, taking every frame out after each one as the
// run does, then ends the line and takes the rest.
std::vector<RawFrame> read(const std::uint8_t* line, std::size_t size, RunKind kind,
                           const std::vector<std::size_t>& chunks) {
    keln::ReceiveBuffer buffer;
    keln::FrameReader reader(buffer, kind);
    std::vector<RawFrame> frames;
    std::size_t at = 0;
    for (std::size_t chunk : chunks) {
        buffer.arrive(line + at, chunk);
        at += chunk;
        while (auto frame = reader.nextFrame())
            frames.push_back(*frame);
    }
    reader.lineEnded();
    while (auto frame = reader.nextFrame())
        frames.push_back(*frame);
    expect(buffer.takenBytes() == size, "every byte of the line is taken once the line ends");
    return frames;
}

bool sameBits(const std::vector<RawFrame>& a, const std::vector<RawFrame>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RawFrame)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const RunKind kind = (data[0] & 1) ? RunKind::Manual : RunKind::Timed;
    std::uint32_t seed = 0;
    std::memcpy(&seed, data + 1, 4);
    const std::uint8_t* line = data + 5;
    const std::size_t lineSize = size - 5;

    // Mostly small pieces, now and then a large one, as a port delivers them.
    std::minstd_rand random(seed);
    std::vector<std::size_t> chunks;
    for (std::size_t left = lineSize; left > 0;) {
        const std::size_t most = random() % 4 == 0 ? 2048 : random() % 2 ? 40 : 3;
        const std::size_t chunk = std::min<std::size_t>(left, 1 + random() % most);
        chunks.push_back(chunk);
        left -= chunk;
    }

    const std::vector<RawFrame> expected = scanned(line, lineSize, kind);
    std::vector<std::size_t> whole;
    if (lineSize > 0) whole.push_back(lineSize);
    expect(sameBits(read(line, lineSize, kind, whole), expected),
           "a whole-stream read finds the scanned frames");
    expect(sameBits(read(line, lineSize, kind, chunks), expected), "a chunked read finds the scanned frames");
    return 0;
}

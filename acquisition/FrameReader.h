#pragma once

#include "acquisition/ReceiveBuffer.h"
#include "base/Samples.h"

#include <cstdint>
#include <optional>

namespace keln {

enum class RunKind { Manual, Timed };

// Frame layout on the line: sync, nine 3-byte reals, then bytes up to the next sync.
inline constexpr std::uint8_t kSync[3] = {0x12, 0x34, 0x56};
inline constexpr int kFrameValueBytes = 27;
inline constexpr int kFrameBytes = 33; // as the instrument sends them: 3 more after the values

// Reads the frames of one run out of its receive buffer without ever blocking: where
// the run would wait for the port, nextFrame() returns nothing and the same call
// resumes once more bytes have arrived. The frames come out exactly as a run that
// waited would read them: the same ACOMM threshold, the same search, the manual run's
// skip of three bytes after the values.
class FrameReader {
public:
    FrameReader(ReceiveBuffer& buffer, RunKind kind) : m_buffer(&buffer), m_kind(kind) {}

    // The next frame, or nothing while the reader waits for bytes.
    std::optional<RawFrame> nextFrame();

    // The line has ended: from now on the reader takes whatever bytes wait instead of
    // waiting for more than 100, so every frame received completely comes out.
    void lineEnded() { m_lineEnded = true; }

    // FindFrameSync: advances readCursor to the 0x56 of the next sync. After a failed
    // second or third test the search goes on one byte after the byte that failed.
    // False when it ran out of bytes; calling again resumes where it stopped.
    bool findFrameSync();
    // DecodeFrame: with readCursor on the 0x56, decodes the nine values and leaves
    // readCursor after them. False, changing nothing, until all 27 bytes are there.
    bool decodeFrame(RawFrame& frame);

private:
    enum class Phase { FirstTake, FirstSearch, PassStart, Search, Decode };

    // ACOMM, or after the end of the line whatever is left.
    bool take() { return m_lineEnded ? m_buffer->takeRemaining() : m_buffer->take(); }

    ReceiveBuffer* m_buffer;
    RunKind m_kind;
    Phase m_phase = Phase::FirstTake;
    int m_syncMatched = 0; // sync bytes matched so far by an interrupted search
    bool m_lineEnded = false;
};

} // namespace keln

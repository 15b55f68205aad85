#include "acquisition/FrameReader.h"

#include "base/MeterReal.h"

namespace keln {

bool FrameReader::findFrameSync() {
    std::uint64_t& cursor = m_buffer->readCursor;
    for (;;) {
        // Never look at a byte not taken yet: fetch more, or stop here and resume later.
        // Bytes searched through are dropped on the way, so a stream without a sync
        // does not pile up.
        while (cursor >= m_buffer->writeCursor()) {
            m_buffer->discardBefore(cursor - static_cast<std::uint64_t>(m_syncMatched));
            if (!take()) return false;
        }
        const std::uint8_t b = m_buffer->at(cursor);
        if (b == kSync[m_syncMatched]) {
            if (m_syncMatched == 2) {
                m_syncMatched = 0;
                return true; // on the 0x56
            }
            ++m_syncMatched;
        } else {
            // The failed byte is not tried again as the start of a sync.
            m_syncMatched = 0;
        }
        ++cursor;
    }
}

bool FrameReader::decodeFrame(RawFrame& frame) {
    const std::uint64_t first = m_buffer->readCursor + 1;
    while (m_buffer->writeCursor() < first + kFrameValueBytes)
        if (!take()) return false;
    for (int k = 0; k < 9; ++k) {
        const std::uint64_t p = first + 3 * static_cast<std::uint64_t>(k);
        frame[k] = DecodeMeterReal(m_buffer->at(p), m_buffer->at(p + 1), m_buffer->at(p + 2));
    }
    m_buffer->readCursor = first + kFrameValueBytes;
    return true;
}

std::optional<RawFrame> FrameReader::nextFrame() {
    for (;;) {
        switch (m_phase) {
        case Phase::FirstTake:
            if (!take()) return std::nullopt;
            m_phase = Phase::FirstSearch;
            break;
        case Phase::FirstSearch:
            if (!findFrameSync()) return std::nullopt;
            // Back onto the 0x12, so that the first pass finds this frame again.
            m_buffer->readCursor -= 2;
            m_phase = Phase::PassStart;
            break;
        case Phase::PassStart: {
            m_buffer->discardBefore(m_buffer->readCursor);
            // Refill once 50 or fewer unread bytes are left; after the end of the line
            // there is nothing to wait for, so the pass goes on with what is there.
            const auto unread = static_cast<std::int64_t>(m_buffer->writeCursor()) -
                                static_cast<std::int64_t>(m_buffer->readCursor);
            if (unread - 1 < 50 && !take() && !m_lineEnded) return std::nullopt;
            m_phase = Phase::Search;
            break;
        }
        case Phase::Search:
            if (!findFrameSync()) return std::nullopt;
            m_phase = Phase::Decode;
            break;
        case Phase::Decode: {
            RawFrame frame;
            if (!decodeFrame(frame)) return std::nullopt;
            if (m_kind == RunKind::Manual)
                m_buffer->readCursor += 3; // not examined, possibly not even received yet
            m_phase = Phase::PassStart;
            return frame;
        }
        }
    }
}

} // namespace keln

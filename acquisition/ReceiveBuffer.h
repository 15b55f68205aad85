#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keln {

// The bytes of a reception run between the serial port and the frame reader.
//
// Positions count every byte of the run from 1 (position 0 stood for a filler byte
// that is never read). They are 64-bit and bytes already read are dropped, so memory
// stays constant and positions stay exact however long the run lasts; a buffer that
// kept every byte with cursors in 32-bit reals would stop being exact after 2^24
// bytes, under five hours at 9600 baud.
class ReceiveBuffer {
public:
    // ACOMM takes the waiting bytes only once more than this many wait.
    static constexpr std::size_t kTakeAbove = 100;

    ReceiveBuffer() { reset(); }

    // A new run: nothing received, nothing waiting, both cursors on position 1.
    void reset();

    // The port delivered these bytes; they wait until ACOMM takes them.
    void arrive(const std::uint8_t* data, std::size_t count);
    std::size_t waitingBytes() const { return m_waiting.size(); }

    // ACOMM: once more than kTakeAbove bytes wait, appends all of them and returns
    // true; otherwise takes nothing and returns false (the caller waits for more).
    bool take();
    // The line has ended: takes whatever waits. False when nothing did.
    bool takeRemaining();

    // Position where the next taken byte goes: last position + 1.
    std::uint64_t writeCursor() const { return m_base + m_bytes.size(); }
    // Position of the next byte to examine. May run past writeCursor (a skip over
    // bytes not received yet).
    std::uint64_t readCursor = 1;

    // The byte at a position in [firstKept(), writeCursor()).
    std::uint8_t at(std::uint64_t position) const { return m_bytes[position - m_base]; }
    std::uint64_t firstKept() const { return m_base; }

    // Forgets the bytes before a position; the reader no longer needs them.
    void discardBefore(std::uint64_t position);

    // Bytes held now (taken but not discarded, and waiting), for memory checks.
    std::size_t heldBytes() const { return m_bytes.size() + m_waiting.size(); }
    // Every byte taken in this run.
    std::uint64_t takenBytes() const { return writeCursor() - 1; }

private:
    void append();

    std::uint64_t m_base = 1;            // position of m_bytes[0]
    std::vector<std::uint8_t> m_bytes;   // taken bytes not yet discarded
    std::vector<std::uint8_t> m_waiting; // arrived, not yet taken
};

} // namespace keln

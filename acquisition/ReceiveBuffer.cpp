#include "acquisition/ReceiveBuffer.h"

#include <algorithm>

namespace keln {

void ReceiveBuffer::reset() {
    m_base = 1;
    m_bytes.clear();
    m_waiting.clear();
    readCursor = 1;
}

void ReceiveBuffer::arrive(const std::uint8_t* data, std::size_t count) {
    m_waiting.insert(m_waiting.end(), data, data + count);
}

void ReceiveBuffer::append() {
    m_bytes.insert(m_bytes.end(), m_waiting.begin(), m_waiting.end());
    m_waiting.clear();
}

bool ReceiveBuffer::take() {
    if (m_waiting.size() <= kTakeAbove) return false;
    append();
    return true;
}

bool ReceiveBuffer::takeRemaining() {
    if (m_waiting.empty()) return false;
    append();
    return true;
}

void ReceiveBuffer::discardBefore(std::uint64_t position) {
    position = std::min(position, writeCursor());
    if (position <= m_base) return;
    const auto drop = static_cast<std::size_t>(position - m_base);
    // Moving the few unread bytes to the front is cheap; doing it only once a good
    // stretch has been read keeps it rare.
    if (drop == m_bytes.size() || drop >= 4096) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(drop));
        m_base = position;
    }
}

} // namespace keln

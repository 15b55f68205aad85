#include "app/RecentRecordings.h"

#include <algorithm>

namespace keln {

RecentRecordings::RecentRecordings(const std::vector<std::string>& stored) {
    // Added oldest first, so the stored order stays and the newest five win.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        add(*it);
}

void RecentRecordings::add(const std::string& path) {
    if (path.empty()) return;
    remove(path);
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kMaxCount) m_paths.resize(kMaxCount);
}

void RecentRecordings::remove(const std::string& path) {
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
}

} // namespace keln

#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace keln {

// The recordings opened last, the newest first, each once.
class RecentRecordings {
public:
    static constexpr std::size_t kMaxCount = 5;

    RecentRecordings() = default;
    // From a stored list: empty entries and repeats go, the oldest beyond the limit too.
    explicit RecentRecordings(const std::vector<std::string>& stored);

    // An opened recording goes to the front.
    void add(const std::string& path);
    void remove(const std::string& path);
    const std::vector<std::string>& paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

} // namespace keln

#include "platform/DataFolder.h"

#include "platform/AtomicFile.h"

#include <cstdlib>
#include <system_error>

namespace keln {

std::filesystem::path DataFolder::defaultDirectory() {
#ifdef _WIN32
    return std::filesystem::path("c:\\keln");
#else
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / "keln";
#endif
}

bool DataFolder::ensureExists(std::string* error) const {
    std::error_code ec;
    if (std::filesystem::is_directory(m_dir, ec))
        return true;
    std::filesystem::create_directories(m_dir, ec);
    if (ec) {
        if (error)
            *error = systemReason(ec);
        return false;
    }
    return true;
}

std::filesystem::path pathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::string quotedPath(const std::filesystem::path& path) { return "“" + pathToUtf8(path) + "”"; }

} // namespace keln

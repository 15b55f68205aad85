#include "platform/ReplacementFile.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keln {

namespace {

namespace fs = std::filesystem;

// The writer's own files: the prefix, digits and the suffix. Short, so that a target
// whose name is near the system's limit can still be written.
constexpr std::string_view kPrefix = ".keln-";
constexpr std::string_view kSuffix = ".tmp";
// What earlier versions called theirs (the target's name, a marker, digits, the suffix);
// such leftovers are removed as well.
constexpr std::string_view kEarlierMarkers[] = {".keln-unfinished-", ".copy-"};

bool allDigits(const fs::path::string_type& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Whether name is one of the writer's files: its own, or an earlier version's for target.
// Compared in the system's own spelling of names, which need not be representable in
// any other.
bool isUnfinishedName(const fs::path& name, const fs::path& target) {
    using Text = fs::path::string_type;
    const Text& n = name.native();
    const Text& t = target.native();
    const Text suffix = fs::path(std::string(kSuffix)).native();
    if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::size_t digitsEnd = n.size() - suffix.size();
    const Text own = fs::path(std::string(kPrefix)).native();
    if (n.compare(0, own.size(), own) == 0 && allDigits(n, own.size(), digitsEnd)) return true;
    for (const std::string_view marker : kEarlierMarkers) {
        const Text m = fs::path(std::string(marker)).native();
        if (n.compare(0, t.size(), t) == 0 && n.compare(t.size(), m.size(), m) == 0 &&
            allDigits(n, t.size() + m.size(), digitsEnd))
            return true;
    }
    return false;
}

// Removes a leftover unless a writer still holds it.
void removeIfAbandoned(const fs::path& path) {
#ifdef _WIN32
    // A file being written cannot be removed here: the removal simply fails.
    std::error_code ec;
    fs::remove(path, ec);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
#endif
}

void removeLeftovers(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path name = target.filename();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::vector<fs::path> leftovers;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (isUnfinishedName(it->path().filename(), name)) leftovers.push_back(it->path());
    for (const fs::path& leftover : leftovers)
        removeIfAbandoned(leftover);
}

bool holdWhileWriting(std::FILE* file) {
#ifdef _WIN32
    (void)file;
    return true;
#else
    return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0;
#endif
}

bool flushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

void setReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// Whether the locked file still has its name: a cleaner removes only what it could lock.
bool stillNamed(std::FILE* file) {
#ifdef _WIN32
    (void)file;
    return true;
#else
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 && info.st_nlink > 0;
#endif
}

// A file replaced keeps who may read it (a private file stays private).
void keepPermissionsOf(const fs::path& target, std::FILE* file) {
#ifdef _WIN32
    (void)target;
    (void)file;
#else
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) ::fchmod(::fileno(file), info.st_mode & 07777);
#endif
}

std::string reasonOf(const std::error_code& ec) { return systemReason(ec); }

} // namespace

std::string writeTargetRefusal(const fs::path& target, const fs::path& source) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec); // through a link
    if (ec || !fs::exists(status)) return {};
    if (std::string notFile = notRegularReason(status.type()); !notFile.empty()) return notFile;
    if (!source.empty() && fs::equivalent(target, source, ec) && !ec)
        return "这是正在读取的文件本身，写入会毁掉它";
    using fs::perms;
    if ((status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
        perms::none)
        return "文件是只读的";
    return {};
}

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::create(const fs::path& target, std::string* reason, const fs::path& source) {
    discard();
    if (const std::string refused = writeTargetRefusal(target, source); !refused.empty()) {
        setReason(reason, refused);
        errno = 0;
        return false;
    }
    m_target = target;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) m_target = resolved;
    }
    removeLeftovers(m_target);
    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path();
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_path = folder /
                 (std::string(kPrefix) + std::to_string(10000000u + rd() % 90000000u) + std::string(kSuffix));
        errno = 0;
        m_file = openFile(m_path, "wbx");
        if (m_file) {
            if (holdWhileWriting(m_file)) {
                if (stillNamed(m_file)) {
                    keepPermissionsOf(m_target, m_file);
                    return true;
                }
                // Taken for a leftover between its creation and its lock: made anew.
                std::fclose(m_file);
                m_file = nullptr;
                errno = EEXIST;
                continue;
            }
            const int code = errno;
            discard();
            errno = code;
            break;
        }
        if (errno != EEXIST) break;
    }
    setReason(reason, systemReason(errno));
    m_path.clear();
    return false;
}

bool ReplacementFile::finish(std::string* reason) {
    errno = EBADF;
    if (m_file && flushToDisk(m_file)) return true;
    setReason(reason, systemReason(errno));
    discard();
    return false;
}

bool ReplacementFile::replaceTarget(std::string* reason) {
    if (!m_file) {
        setReason(reason, systemReason(EBADF));
        return false;
    }
    std::error_code ec;
#ifdef _WIN32
    // An open file cannot be renamed here. Between closing and renaming another copy of
    // the program could take it for a leftover; the rename then fails and says so.
    std::fclose(m_file);
    m_file = nullptr;
    // While another writer replaces the same target, or a reader holds it, the system
    // refuses the rename for a moment: tried again for up to two seconds.
    for (int attempt = 0; attempt < 40; ++attempt) {
        fs::rename(m_path, m_target, ec);
        if (ec != std::errc::permission_denied) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
#else
    // Renamed while still open and locked, so that no one takes it for a leftover.
    fs::rename(m_path, m_target, ec);
    std::fclose(m_file); // everything is on the disk already
    m_file = nullptr;
#endif
    if (ec) {
        setReason(reason, reasonOf(ec));
        discard();
        return false;
    }
    m_path.clear();
    return true;
}

void ReplacementFile::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_path.empty()) {
        std::error_code ec;
        fs::remove(m_path, ec);
        m_path.clear();
    }
}

} // namespace keln

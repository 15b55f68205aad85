#include "platform/ReplacementFile.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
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

constexpr std::string_view kUnfinished = ".keln-unfinished-";
// What earlier versions called their copies; such leftovers are removed as well.
constexpr std::string_view kEarlierCopy = ".copy-";
constexpr std::string_view kSuffix = ".tmp";

// Whether name is target's name, one of the markers, digits and the suffix. Compared in
// the system's own spelling of names, which need not be representable in any other.
bool isUnfinishedName(const fs::path& name, const fs::path& target) {
    using Text = fs::path::string_type;
    const Text& n = name.native();
    const Text& t = target.native();
    const Text suffix = fs::path(std::string(kSuffix)).native();
    for (const std::string_view marker : {kUnfinished, kEarlierCopy}) {
        const Text m = fs::path(std::string(marker)).native();
        const std::size_t prefix = t.size() + m.size();
        if (n.size() <= prefix + suffix.size() || n.compare(0, t.size(), t) != 0 ||
            n.compare(t.size(), m.size(), m) != 0 ||
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        bool digits = true;
        for (std::size_t i = prefix; i < n.size() - suffix.size(); ++i)
            digits = digits && n[i] >= '0' && n[i] <= '9';
        if (digits) return true;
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

} // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::create(const fs::path& target, std::string* reason) {
    discard();
    m_target = target;
    removeLeftovers(target);
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_path = target;
        m_path += std::string(kUnfinished) + std::to_string(rd() % 1000000u) + std::string(kSuffix);
        errno = 0;
        m_file = openFile(m_path, "wbx");
        if (m_file) {
            if (holdWhileWriting(m_file)) return true;
            const int code = errno;
            discard();
            errno = code;
            break;
        }
        if (errno != EEXIST) break;
    }
    setReason(reason, std::strerror(errno));
    m_path.clear();
    return false;
}

bool ReplacementFile::finish(std::string* reason) {
    errno = EBADF;
    if (m_file && flushToDisk(m_file)) return true;
    setReason(reason, std::strerror(errno));
    discard();
    return false;
}

bool ReplacementFile::replaceTarget(std::string* reason) {
    if (!m_file) {
        setReason(reason, std::strerror(EBADF));
        return false;
    }
    std::error_code ec;
#ifdef _WIN32
    // An open file cannot be renamed here. Between closing and renaming another copy of
    // the program could take it for a leftover; the rename then fails and says so.
    std::fclose(m_file);
    m_file = nullptr;
    fs::rename(m_path, m_target, ec);
#else
    // Renamed while still open and locked, so that no one takes it for a leftover.
    fs::rename(m_path, m_target, ec);
    std::fclose(m_file); // everything is on the disk already
    m_file = nullptr;
#endif
    if (ec) {
        setReason(reason, ec.message());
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

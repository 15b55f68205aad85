#include "platform/AtomicFile.h"

#include "platform/ReplacementFile.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keln {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

#ifndef _WIN32
std::filesystem::file_type typeOf(mode_t mode) {
    using std::filesystem::file_type;
    if (S_ISREG(mode)) return file_type::regular;
    if (S_ISDIR(mode)) return file_type::directory;
    if (S_ISFIFO(mode)) return file_type::fifo;
    if (S_ISCHR(mode)) return file_type::character;
    if (S_ISBLK(mode)) return file_type::block;
    return file_type::unknown;
}

int openFlags(const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    return flags | O_CLOEXEC;
}
#endif

} // namespace

std::string notRegularReason(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::regular:
        return {};
    case file_type::directory:
        return "这是一个文件夹";
    case file_type::fifo:
        return "这是一个命名管道，不是普通文件";
    case file_type::character:
    case file_type::block:
        return "这是一个设备，不是普通文件";
    default:
        return "这不是普通文件";
    }
}

std::string systemReason(int code) {
    switch (code) {
    case ENOSPC:
        return "磁盘已满";
#ifdef EDQUOT
    case EDQUOT:
        return "已超出磁盘配额";
#endif
    case EFBIG:
        return "文件超过了系统允许的大小";
    case EACCES:
    case EPERM:
        return "没有权限";
    case EROFS:
        return "磁盘是只读的";
    case ENOENT:
        return "文件或文件夹不存在";
    case ENOTDIR:
        return "路径中有一项不是文件夹";
    case ENAMETOOLONG:
        return "文件名太长";
    case EISDIR:
        return "这是一个文件夹";
    case EIO:
        return "磁盘读写出错";
    case ENOMEM:
        return "内存不足";
#ifdef ELOOP
    case ELOOP:
        return "路径中的符号链接绕成了圈（或层数太多）";
#endif
    case EEXIST:
        return "文件已存在";
    case EBUSY:
        return "文件正被占用";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case EXDEV:
        return "不能跨磁盘移动文件";
    case ENOTEMPTY:
        return "文件夹不是空的";
    case EINVAL:
        return "参数无效";
    case ENXIO:
    case ENODEV:
        return "设备不存在";
    default:
        // Codes no user meets in this program: the system's own words, marked as such.
        return "系统错误 " + std::to_string(code) + "（" + std::strerror(code) + "）";
    }
}

std::string systemReason(const std::error_code& ec) {
    const std::error_condition condition = ec.default_error_condition();
    return condition.category() == std::generic_category() ? systemReason(condition.value()) : ec.message();
}

namespace {

// Opens path as a stream of mode, refusing what turns out not to be a regular file;
// errno and error tell why not.
#ifdef _WIN32
std::FILE* openRegularFile(const std::filesystem::path& path, const char* mode, bool exclusive,
                           std::string* error) {
    // The C runtime has no exclusive create ('x'): the file is created by the system
    // call, which has one, and then given to the C runtime.
    const bool update = std::strchr(mode, '+') != nullptr;
    DWORD access = update ? GENERIC_READ | GENERIC_WRITE : mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    int flags = _O_BINARY | (update ? _O_RDWR : mode[0] == 'r' ? _O_RDONLY : _O_WRONLY);
    switch (mode[0]) {
    case 'r':
        break;
    case 'w':
        disposition = exclusive ? CREATE_NEW : CREATE_ALWAYS;
        break;
    case 'a':
        disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
        flags |= _O_APPEND;
        break;
    default:
        errno = EINVAL;
        setError(error, systemReason(errno));
        return nullptr;
    }
    // Others may read and write it, as with fopen, but not remove or rename it while it is open.
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS        ? EEXIST
                : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND   ? ENOENT
                : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
                : code == ERROR_INVALID_NAME                                     ? EINVAL
                : code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL      ? ENOSPC
                                                                                 : EIO;
        setError(error, systemReason(errno));
        return nullptr;
    }
    // A device under a file's name (NUL, COM1, CON) is no file, whatever the look above said.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        setError(error, notRegularReason(std::filesystem::file_type::character));
        errno = 0;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        setError(error, systemReason(errno));
        return nullptr;
    }
    std::string streamMode = mode;
    std::erase(streamMode, 'x'); // already applied to the creation
    std::FILE* file = _fdopen(fd, streamMode.c_str());
    if (!file) {
        const int code = errno;
        _close(fd);
        errno = code;
        setError(error, systemReason(errno));
    }
    return file;
}
#else
std::FILE* openRegularFile(const std::filesystem::path& path, const char* mode, bool, std::string* error) {
    const int flags = openFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        setError(error, systemReason(errno));
        return nullptr;
    }
    // Non-blocking, in case a pipe took the file's place since the look: its open then
    // returns at once and the check below refuses it.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        setError(error, systemReason(errno));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, notRegularReason(typeOf(info.st_mode)));
        errno = 0;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string streamMode = mode;
    std::erase(streamMode, 'x'); // already applied to the open
    std::FILE* file = ::fdopen(fd, streamMode.c_str());
    if (!file) {
        const int code = errno;
        ::close(fd);
        errno = code;
        setError(error, systemReason(errno));
    }
    return file;
}
#endif

} // namespace

std::FILE* openFile(const std::filesystem::path& path, const char* mode, std::string* error) {
    // Looked at first, so that nothing is opened that is not a file (opening a serial
    // device alone changes its lines). An exclusive create never opens what is there.
    const bool exclusive = std::strchr(mode, 'x') != nullptr;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!exclusive && !ec && std::filesystem::exists(status) &&
        status.type() != std::filesystem::file_type::regular) {
        setError(error, notRegularReason(status.type()));
        errno = 0;
        return nullptr;
    }
    return openRegularFile(path, mode, exclusive, error);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         const std::filesystem::path& source) {
    ReplacementFile file;
    if (!file.create(target, error, source)) return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) {
        setError(error, systemReason(errno));
        return false; // the unfinished file goes with `file`
    }
    return file.finish(error) && file.replaceTarget(error);
}

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    std::FILE* in = openFile(path, "rb", error);
    if (!in) return false;
    bytes.clear();
    std::array<char, 64 * 1024> buffer;
    std::size_t n = 0;
    errno = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        bytes.append(buffer.data(), n);
    const bool failed = std::ferror(in) != 0;
    if (failed) setError(error, systemReason(errno ? errno : EIO));
    std::fclose(in);
    return !failed;
}

bool truncateOpenFile(std::FILE* file, std::uint64_t bytes) {
    const bool flushed = std::fflush(file) == 0; // truncated all the same: that is the point
#ifdef _WIN32
    const bool cut = _chsize_s(_fileno(file), static_cast<__int64>(bytes)) == 0;
#else
    const bool cut = ::ftruncate(::fileno(file), static_cast<off_t>(bytes)) == 0;
#endif
    return flushed && cut;
}

} // namespace keln

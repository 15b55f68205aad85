#include "recording/FileCopy.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keln {

namespace {

// A new, empty file beside target whose name no other file has.
std::FILE* createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temp) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = target;
        temp += ".copy-" + std::to_string(rd() % 1000000u) + ".tmp";
        errno = 0;
        if (std::FILE* f = openFile(temp, "wbx")) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool flushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifndef _WIN32
    return ::fsync(::fileno(file)) == 0;
#else
    return true;
#endif
}

CopyResult failed(std::string message) {
    return {CopyResult::Status::Failed, std::move(message)};
}

} // namespace

CopyResult FileCopy(const std::filesystem::path& source, const std::filesystem::path& requestedDestination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return {CopyResult::Status::SourceMissing, "找不到文件" + quotedPath(source) + "。"};

    // Replace what a link points to, not the link itself.
    fs::path destination = requestedDestination;
    if (fs::is_symlink(destination, ec)) {
        const fs::path resolved = fs::weakly_canonical(destination, ec);
        if (!ec) destination = resolved;
    }
    if (fs::exists(destination, ec)) {
        if (fs::equivalent(source, destination, ec)) return {CopyResult::Status::SameFile, {}};
        if (fs::is_directory(destination, ec))
            return failed("无法保存到" + quotedPath(requestedDestination) + "：这是一个文件夹。");
    }

    errno = 0;
    std::FILE* in = openFile(source, "rb");
    if (!in) return failed("无法读取文件" + quotedPath(source) + "：" + std::strerror(errno));

    fs::path temp;
    std::FILE* out = createTemporaryBeside(destination, temp);
    if (!out) {
        const std::string reason = std::strerror(errno);
        std::fclose(in);
        return failed("无法在" + quotedPath(destination.parent_path()) + "中写入文件：" + reason);
    }

    std::array<char, 64 * 1024> buffer;
    std::string problem;
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) {
            problem = "写入" + quotedPath(requestedDestination) + "失败：" + std::strerror(errno);
            break;
        }
        if (n < buffer.size()) {
            if (std::ferror(in)) problem = "读取" + quotedPath(source) + "失败：" + std::strerror(errno);
            break;
        }
    }
    std::fclose(in);
    errno = 0;
    if (problem.empty() && !flushToDisk(out))
        problem = "写入" + quotedPath(requestedDestination) + "失败：" + std::strerror(errno);
    if (std::fclose(out) != 0 && problem.empty())
        problem = "写入" + quotedPath(requestedDestination) + "失败：" + std::strerror(errno);

    if (problem.empty()) {
        fs::rename(temp, destination, ec);
        if (ec) problem = "无法替换文件" + quotedPath(requestedDestination) + "：" + ec.message();
    }
    if (!problem.empty()) {
        fs::remove(temp, ec);
        return failed(problem);
    }
    return {CopyResult::Status::Copied, {}};
}

} // namespace keln

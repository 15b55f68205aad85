/*
 * Copies a regular file over a destination through a ReplacementFile. The source is checked and
 * opened, its bytes go into the replacement in 64 KiB blocks, and finish and replaceTarget then
 * put the copy in the destination's place. Every failure returns Failed with a message naming the
 * path and the reason.
 */
#include "recording/FileCopy.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/ReplacementFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace keln {

namespace {

CopyResult failed(std::string message) {
    return {CopyResult::Status::Failed, std::move(message)};
}

} // namespace

CopyResult FileCopy(const std::filesystem::path& source, const std::filesystem::path& requestedDestination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return {CopyResult::Status::SourceMissing, "找不到文件" + quotedPath(source) + "。"};

    // A link leads to the file it names (the copy replaces that file, not the link).
    const fs::path& destination = requestedDestination;
    if (fs::exists(destination, ec)) {
        // The same file under another path, or reached through a link, gives SameFile and nothing
        // is written.
        if (fs::equivalent(source, destination, ec)) return {CopyResult::Status::SameFile, {}};
        if (fs::is_directory(destination, ec))
            return failed("无法保存到" + quotedPath(requestedDestination) + "：这是一个文件夹。");
    }

    // errno is cleared so that systemReason reports this call's error rather than one left from
    // before.
    errno = 0;
    std::FILE* in = openFile(source, "rb");
    if (!in) return failed("无法读取文件" + quotedPath(source) + "：" + systemReason(errno));

    ReplacementFile copy;
    std::string reason;
    if (!copy.create(destination, &reason)) {
        std::fclose(in);
        return failed("无法保存到" + quotedPath(requestedDestination) + "：" + reason + "。");
    }

    std::array<char, 64 * 1024> buffer;
    std::string problem;
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, copy.file()) != n) {
            problem = "写入" + quotedPath(requestedDestination) + "失败：" + systemReason(errno);
            break;
        }
        // A short read means end of file or an error, and ferror tells them apart; an empty source
        // gives an empty copy.
        if (n < buffer.size()) {
            if (std::ferror(in)) problem = "读取" + quotedPath(source) + "失败：" + systemReason(errno);
            break;
        }
    }
    std::fclose(in);
    // Each later step runs only when every step before it succeeded, so the first problem is the
    // one reported.
    if (problem.empty() && !copy.finish(&reason))
        problem = "写入" + quotedPath(requestedDestination) + "失败：" + reason;
    if (problem.empty() && !copy.replaceTarget(&reason))
        problem = "无法替换文件" + quotedPath(requestedDestination) + "：" + reason;
    if (!problem.empty()) return failed(problem); // the unfinished copy is gone with it
    return {CopyResult::Status::Copied, {}};
}

} // namespace keln

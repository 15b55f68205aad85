/*
 * Writes the category, index and data files together with a list holding each one's name, size and
 * FNV-1a checksum, and checks a folder's files against that list before they are read.
 * writeMotorLibrarySet writes every file beside its target before renaming any, the list first.
 * motorLibrarySetProblem rereads the list and reports a set where some files match it and others
 * do not. Both locate the files through DataFolder and take them in the same order: categories,
 * index, data.
 */
#include "motor/MotorLibrarySet.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/ReplacementFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

namespace keln {

namespace {

constexpr std::string_view kSetHeading = "KELN motor library set 1";

// FNV-1a: enough to tell one build's file from another's; no one forges a library.
std::uint64_t checksumOf(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    // Sixteen lowercase hex digits, most significant first and zero-padded, so every checksum text
    // has the same length.
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

std::array<std::filesystem::path, 3> setFiles(const DataFolder& folder) {
    return {folder.categoryFile(), folder.indexFile(), folder.motorDataFile()};
}

std::string listLine(const std::filesystem::path& file, std::string_view bytes) {
    // One list line is file name, byte count and checksum separated by single spaces, the three
    // tokens the reader takes with >>.
    return pathToUtf8(file.filename()) + " " + std::to_string(bytes.size()) + " " + hex(checksumOf(bytes)) + "\n";
}

} // namespace

bool writeMotorLibrarySet(const std::filesystem::path& folderPath, std::string_view categories,
                          std::string_view index, std::string_view data, std::string& error,
                          const std::filesystem::path& source) {
    const DataFolder folder(folderPath);
    const auto files = setFiles(folder);
    const std::string_view contents[3] = {categories, index, data};
    std::string list = std::string(kSetHeading) + "\n";
    for (int i = 0; i < 3; ++i)
        list += listLine(files[i], contents[i]);

    // The list first, so that any renames left undone show as a mixed set.
    const std::pair<std::filesystem::path, std::string_view> writes[4] = {
        {folder.librarySetFile(), list}, {files[0], contents[0]}, {files[1], contents[1]}, {files[2], contents[2]}};
    std::array<std::unique_ptr<ReplacementFile>, 4> written;
    auto failed = [&](const std::filesystem::path& target, const std::string& reason) {
        error = "无法写入电机参数库文件" + quotedPath(target) + "：" + reason + "。电机参数库未改变。";
        return false;
    };
    // Every replacement file is created, written and finished before any target is replaced, so a
    // failure in this loop returns before any target has been renamed.
    for (int i = 0; i < 4; ++i) {
        const auto& [target, bytes] = writes[i];
        written[i] = std::make_unique<ReplacementFile>();
        std::string reason;
        if (!written[i]->create(target, &reason, source)) return failed(target, reason);
        // Cleared first so that a short write which sets no errno reports EIO instead of a stale
        // code.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), written[i]->file()) != bytes.size())
            return failed(target, systemReason(errno ? errno : EIO));
        if (!written[i]->finish(&reason)) return failed(target, reason);
    }
    for (int i = 0; i < 4; ++i) {
        std::string reason;
        // If the list's rename fails, the old files stay in place. After it succeeds, the new list
        // no longer matches the old files still in place, which motorLibrarySetProblem reports as
        // a mixed set.
        if (!written[i]->replaceTarget(&reason)) {
            error = "无法换上电机参数库文件" + quotedPath(writes[i].first) + "：" + reason + "。" +
                    (i == 0 ? std::string("电机参数库未改变。")
                            : "文件夹" + quotedPath(folderPath) +
                                  "中的参数库文件已不是同一套，程序不会读取它们；请再生成一次。");
            return false;
        }
    }
    return true;
}

std::string motorLibrarySetProblem(const std::filesystem::path& folderPath) {
    const DataFolder folder(folderPath);
    const auto listPath = folder.librarySetFile();
    std::error_code ec;
    // No list file means a library from elsewhere, with no problem to report; an error from exists
    // falls through to the read, which reports it.
    if (!std::filesystem::exists(listPath, ec) && !ec) return {};
    std::string list, reason;
    if (!readWholeFile(listPath, list, &reason))
        return "无法读取电机参数库的文件清单" + quotedPath(listPath) + "：" + reason + "。";
    const auto damaged = [&] {
        return "电机参数库的文件清单" + quotedPath(listPath) +
               "已损坏，无法确认三个参数库文件是同一套。请用 keln-cli motorlib build 重新生成参数库。";
    };
    std::istringstream lines(list);
    std::string heading;
    // The heading must match exactly, followed by three lines naming the files in the written
    // order.
    if (!std::getline(lines, heading) || heading != kSetHeading) return damaged();
    std::vector<std::string> matching, differing;
    for (const auto& file : setFiles(folder)) {
        std::string name, size, sum;
        if (!(lines >> name >> size >> sum) || name != pathToUtf8(file.filename())) return damaged();
        // Missing or unreadable files go into neither group, so they cannot make a set look mixed.
        if (!std::filesystem::exists(file, ec)) continue; // the readers say it is missing
        std::string bytes;
        if (!readWholeFile(file, bytes, &reason)) continue; // ... or why it cannot be read
        // Size is compared as decimal text and the checksum as lowercase hex, as listLine wrote
        // them.
        const bool same = size == std::to_string(bytes.size()) && sum == hex(checksumOf(bytes));
        (same ? matching : differing).push_back(quotedPath(file));
    }
    // All matching is a whole set. None matching is a list left over from another library, so the
    // folder is read as a library from elsewhere. Only a mix is reported.
    if (matching.empty() || differing.empty()) return {};
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : "、") + name;
        return text;
    };
    return "电机参数库的文件不是同一套：" + joined(differing) + "与" + joined(matching) + "不是一起生成的" +
           "（可能是生成时磁盘已满或被中断），型号与数据会对不上，因此不读取参数库。请用 keln-cli motorlib "
           "build 重新生成参数库，或换上同一套的三个文件。";
}

} // namespace keln

#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace keln {

// Why target must not be replaced by a written file, in Chinese; empty when it may. A
// link counts as the file it leads to. Refused: a folder, a device or a pipe (writing
// there would replace it with a file), a read-only file, and the file the bytes are read
// from (source, when given; also under another name or through a link), which would be
// lost.
std::string writeTargetRefusal(const std::filesystem::path& target, const std::filesystem::path& source = {});

// A file that takes a target's place only once it is complete. Every file the program
// and keln-cli write goes through it. It is written beside the target under a short name
// of its own (".keln-12345678.tmp", whatever the length of the target's name), created
// exclusively, so never through a link someone placed there, flushed to the disk and
// then renamed onto the target: a copy or export that fails midway never costs the old
// target, and two writers of one target each finish whole. One that fails is removed at
// once; one killed midway leaves its file behind, and the next replacement in the same
// folder removes it. A file still being written (by another copy of the program) is
// never removed: it is locked while it is written.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile(); // an unfinished file is removed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Refuses what writeTargetRefusal refuses (errno 0), removes the leftovers of earlier
    // replacements beside target, then creates the new file. A link as target leads to
    // the file that is replaced. False, with the reason (Chinese) in *reason, when it cannot.
    bool create(const std::filesystem::path& target, std::string* reason = nullptr,
                const std::filesystem::path& source = {});

    // The file that is replaced: target, or where its link leads.
    const std::filesystem::path& target() const { return m_target; }

    std::FILE* file() const { return m_file; }
    const std::filesystem::path& path() const { return m_path; }

    // Flushes everything written to the disk. False, the file removed and the reason in
    // *reason, when that fails (a full disk shows here at the latest).
    bool finish(std::string* reason = nullptr);
    // The finished file takes the target's name and is closed. False, the file removed,
    // when it cannot.
    bool replaceTarget(std::string* reason = nullptr);
    // Closes and removes the file.
    void discard();

private:
    std::FILE* m_file = nullptr;
    std::filesystem::path m_target;
    std::filesystem::path m_path;
};

} // namespace keln

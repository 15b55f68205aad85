#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace keln {

// A file that takes a target's place only once it is complete. It is written beside the
// target under a name that says what it is ("run.KLN.keln-unfinished-123456.tmp"),
// flushed to the disk and then renamed onto the target, so a copy or export that fails
// midway never costs the old target. One that fails is removed at once; one killed
// midway leaves its file behind, and the next replacement of the same target removes
// it. A file still being written (by another copy of the program) is never removed: it
// is locked while it is written.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile(); // an unfinished file is removed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Removes the leftovers of earlier replacements of target, then creates the new file
    // beside it. False, with errno set and the system's reason in *reason, when it cannot.
    bool create(const std::filesystem::path& target, std::string* reason = nullptr);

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

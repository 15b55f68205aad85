#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keln {

// The program's own INI file (keln.ini): [section] headers and key=value lines, UTF-8,
// values escaped and quoted as the files of earlier versions were written, so that those
// read the same and earlier versions read ours. Lines that are not understood, other
// sections and other keys are kept as they are.
class IniFile {
public:
    static IniFile parse(std::string_view text);
    std::string text() const;

    // The value as text; nothing when the key is missing. A list reads as its items
    // joined with ", ".
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // A list of texts; a single value is a list of one, a missing key an empty list.
    std::vector<std::string> list(std::string_view section, std::string_view key) const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setList(std::string_view section, std::string_view key, const std::vector<std::string>& items);

private:
    struct Section {
        std::string name; // empty for lines before the first header
        std::vector<std::string> lines;
    };
    const std::string* rawValue(std::string_view section, std::string_view key) const;
    void setRaw(std::string_view section, std::string_view key, std::string raw);

    std::vector<Section> m_sections;
    // The file began with a byte-order mark, which is written back: a second one behind
    // it must stay part of the first line.
    bool m_byteOrderMark = false;
};

// Reads the file; a missing one reads as empty. False with the reason (Chinese, naming
// the file) when something is there that cannot be read: a folder, a named pipe (never
// waited on), a file without permission.
bool loadIniFile(const std::filesystem::path& path, IniFile& ini, std::string* error);

// Reads the file as it is on the disk now, applies the change and writes the whole file
// atomically. Nothing is written when the file cannot be read (what it holds would be
// lost) or the change cannot be written; false then with the reason.
template <class Change>
bool updateIniFile(const std::filesystem::path& path, Change&& change, std::string* error);

bool saveIniFile(const std::filesystem::path& path, const IniFile& ini, std::string* error);

template <class Change>
bool updateIniFile(const std::filesystem::path& path, Change&& change, std::string* error) {
    IniFile ini;
    if (!loadIniFile(path, ini, error)) return false;
    change(ini);
    return saveIniFile(path, ini, error);
}

} // namespace keln

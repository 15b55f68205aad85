#pragma once

#include <filesystem>
#include <string>

namespace keln {

// The program's own folder: settings, the working recording, the motor library and
// the optional serial port map. Everything here is a path inside one directory.
class DataFolder {
public:
    DataFolder() = default;
    explicit DataFolder(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    // "c:\keln\" on Windows, ~/keln elsewhere.
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return m_dir; }
    std::filesystem::path settingsFile() const { return m_dir / "Keln.dat"; }
    std::filesystem::path workingRecording() const { return m_dir / "TEMP.KLX"; }
    std::filesystem::path categoryFile() const { return m_dir / "KL_fe.txt"; }
    std::filesystem::path indexFile() const { return m_dir / "bmindex.txt"; }
    std::filesystem::path motorDataFile() const { return m_dir / "KLALL.OBJ"; }
    // The list of the three library files a build wrote together (MotorLibrarySet).
    std::filesystem::path librarySetFile() const { return m_dir / "KLSET.txt"; }
    std::filesystem::path portMapFile() const { return m_dir / "ports.txt"; }
    // Held by the running copy of the program (DataFolderLock).
    std::filesystem::path lockFile() const { return m_dir / "Keln.lock"; }
    // Settings of features the settings file has no line for (INI, UTF-8); Keln.dat keeps
    // its nine lines for the programs and recordings that rely on them.
    std::filesystem::path ownSettingsFile() const { return m_dir / "keln.ini"; }

    // Creates the folder when it is missing; false with a reason when that fails.
    bool ensureExists(std::string* error) const;

private:
    std::filesystem::path m_dir;
};

// Paths travel through the program as UTF-8 text (captions, AppState); these convert
// at the file-system boundary.
std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string pathToUtf8(const std::filesystem::path& path);
// The path in Chinese quotation marks, as messages name files.
std::string quotedPath(const std::filesystem::path& path);

} // namespace keln

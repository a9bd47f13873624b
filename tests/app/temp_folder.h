/*
 * Gives tests a throwaway folder and whole-file byte access. TempFolder removes its folder on
 * destruction, so paths from File are of use only while the object lives. ReadBytes and WriteBytes
 * use binary mode, which keeps line ends unchanged.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/paths.h"

namespace tarnwick::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-app-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // Restores the owner's access first, since a folder left read-only could not be emptied.
        // The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing separator.
    std::string Folder() const { return m_Path.string() + kPathSep; }
    std::string File(const std::string& name) const { return Folder() + name; }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace tarnwick::testing

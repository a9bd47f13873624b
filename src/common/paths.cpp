/*
 * Converts between UTF-8 text and path objects, splits names by plain text search, and compares
 * paths. Only SamePath consults the file system.
 */
#include "common/paths.h"

namespace tarnwick {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // Going through u8string makes the library read the bytes as UTF-8, not in the narrow encoding
    // of the system.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::string FolderPart(std::string_view path, char sep) {
    const auto pos = path.rfind(sep);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string FilePart(std::string_view path, char sep) {
    const auto pos = path.rfind(sep);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string BaseName(std::string_view path, char sep) {
    std::string file = FilePart(path, sep);
    const auto dot = file.rfind('.');
    // The folder is already cut off, so a dot in a folder name is not found; ".profile" gives "".
    if (dot != std::string::npos) file.resize(dot);
    return file;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    namespace fs = std::filesystem;
    const auto normal = [](const fs::path& p) {
        std::error_code ec;
        fs::path full = fs::absolute(p, ec).lexically_normal();
        // "gnu/bin/" ends in an empty file name; parent_path drops it, leaving "gnu/bin".
        if (!full.has_filename()) full = full.parent_path();
        return full;
    };
    if (normal(a) == normal(b)) return true;
    std::error_code ec;
    // An error, such as a missing file, counts as different.
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace tarnwick

#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

// Folder fields end with the platform's separator and file names are formed by
// plain concatenation, as the Windows tool does with backslashes.
#ifdef _WIN32
inline constexpr char kPathSep = '\\';
#else
inline constexpr char kPathSep = '/';
#endif

// A UTF-8 path as the standard library's path type (wide on Windows).
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// "dir/name.ext" -> "dir/"; "" when the text holds no separator.
std::string FolderPart(std::string_view path, char sep = kPathSep);
// "dir/name.ext" -> "name.ext"
std::string FilePart(std::string_view path, char sep = kPathSep);
// "dir/name.x.ext" -> "name.x": the file part without its last dot and what follows.
std::string BaseName(std::string_view path, char sep = kPathSep);
bool EndsWith(std::string_view text, std::string_view tail);

// Whether two names reach one file or folder: the same names once made absolute and
// normal ("gnu/bin/" and "gnu/bin" alike), else the file system's answer (a link,
// another spelling). The names come first because std::filesystem::equivalent cannot
// tell on every system: under Wine it says false for a file and itself.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tarnwick

#include "csub/csub_file_name.h"

#include "common/paths.h"

namespace tarnwick {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b, SuffixCase match) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool same = match == SuffixCase::Exact ? a[i] == b[i] : AsciiLower(a[i]) == AsciiLower(b[i]);
        if (!same) return false;
    }
    return true;
}

}  // namespace

std::string CsubFileName(std::string_view stem) { return std::string(stem) + std::string(kCsubFileSuffix); }

std::string CsubFileBeside(std::string_view path) { return FolderPart(path) + CsubFileName(BaseName(path)); }

std::optional<std::string> CsubFileStem(std::string_view fileName, SuffixCase match) {
    if (fileName.size() <= kCsubFileSuffix.size()) return std::nullopt;
    const std::size_t stemLength = fileName.size() - kCsubFileSuffix.size();
    if (!SameText(fileName.substr(stemLength), kCsubFileSuffix, match)) return std::nullopt;
    return std::string(fileName.substr(0, stemLength));
}

}  // namespace tarnwick

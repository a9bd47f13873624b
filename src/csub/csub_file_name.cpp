/*
 * Builds CSUB file names and takes them apart again, both by the one suffix constant, so a name
 * made here gives back its stem.
 */
#include "csub/csub_file_name.h"

#include "common/paths.h"
#include "common/text.h"

namespace tarnwick {
std::string CsubFileName(std::string_view stem) { return std::string(stem) + std::string(kCsubFileSuffix); }

std::string CsubFileBeside(std::string_view path) { return FolderPart(path) + CsubFileName(BaseName(path)); }

std::optional<std::string> CsubFileStem(std::string_view fileName, SuffixCase match) {
    // A bare suffix has no stem, and a shorter name would make the unsigned subtraction below
    // wrap. "crc_CSub.bas" has 12 characters, the suffix 9, which leaves the 3 of "crc".
    if (fileName.size() <= kCsubFileSuffix.size()) return std::nullopt;
    const std::size_t stemLength = fileName.size() - kCsubFileSuffix.size();
    const std::string_view suffix = fileName.substr(stemLength);
    const bool same =
        match == SuffixCase::Exact ? suffix == kCsubFileSuffix : EqualsIgnoringAsciiCase(suffix, kCsubFileSuffix);
    if (!same) return std::nullopt;
    return std::string(fileName.substr(0, stemLength));
}

bool IsBasFileName(std::string_view path) {
    const std::string file = FilePart(path);
    constexpr std::string_view kBas = ".bas";
    // ".bas" alone does not count.
    return file.size() > kBas.size() && EqualsIgnoringAsciiCase(std::string_view(file).substr(file.size() - 4), kBas);
}

}  // namespace tarnwick

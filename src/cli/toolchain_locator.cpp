/*
 * Finds folders by probing the disk: the compiler's through PATH, and shipped files and examples
 * relative to the running executable. Candidates are tried in a fixed order and the first that
 * exists wins. Lookups report failure as an empty string and do not throw on file system errors,
 * since each check takes an error_code.
 */
#include "cli/toolchain_locator.h"

#include <filesystem>

#include "common/paths.h"
#include "platform/platform.h"
#include "toolchain/option_defaults.h"

namespace tarnwick::cli {
namespace {
// The two parts are joined as they are, so `folder` must end with a separator. An empty folder is
// refused, as the bare file name would be looked up in the working folder.
bool Holds(const std::string& folder, const std::string& file) {
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_regular_file(PathFromUtf8(folder + file), ec);
}
}  // namespace

std::string DefaultToolchainFolder() {
    const std::string gcc = platform::FindOnPath("arm-none-eabi-gcc");
    return gcc.empty() ? std::string() : FolderPart(gcc);
}

std::string LinkerScriptFolder(const std::string& toolchainFolder) {
    // A script in the toolchain folder takes precedence over the shipped copy.
    if (Holds(toolchainFolder, kLinkerScriptName)) return toolchainFolder;
    return ShippedFolderOf(kLinkerScriptName);
}

std::string ShippedFolderOf(const std::string& file) {
    // Installed: <prefix>/bin/tarnwick, <prefix>/share/tarnwick/<file> and, for what is
    // built for an ARM core, <prefix>/lib/tarnwick/<file>; the build tree has the same
    // shape; a Windows package keeps everything beside the program.
    const std::string exe = platform::ExecutableFolder();
    const std::string up = exe + ".." + kPathSep;
    for (const std::string& candidate :
         {up + "lib" + kPathSep + "tarnwick" + kPathSep, up + "share" + kPathSep + "tarnwick" + kPathSep, exe}) {
        if (Holds(candidate, file)) {
            std::error_code ec;
            // Resolves the ".." in the candidate; if that fails, the candidate is returned
            // unresolved, which still names the same folder.
            const auto canonical = std::filesystem::weakly_canonical(PathFromUtf8(candidate), ec);
            std::string folder = ec ? candidate : Utf8FromPath(canonical);
            // The canonical path may lack the final separator that callers need to append a file
            // name, so it is added only where missing.
            if (folder.empty() || folder.back() != kPathSep) folder += kPathSep;
            return folder;
        }
    }
    return "";
}

std::string InstalledExamplesFolder() {
    // The build tree holds a copy where an installed tarnwick has them.
    const std::string exe = platform::ExecutableFolder();
    const std::string share = exe + ".." + kPathSep + "share" + kPathSep;
    // Unlike the candidates in ShippedFolderOf, these carry no trailing separator, so the return
    // below adds one unconditionally.
    for (const std::string& candidate : {share + "doc" + kPathSep + "tarnwick" + kPathSep + "examples",
                                         share + "tarnwick" + kPathSep + "examples", exe + "examples"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(PathFromUtf8(candidate), ec)) continue;
        const auto canonical = std::filesystem::weakly_canonical(PathFromUtf8(candidate), ec);
        return (ec ? candidate : Utf8FromPath(canonical)) + kPathSep;
    }
    return "";
}

}  // namespace tarnwick::cli

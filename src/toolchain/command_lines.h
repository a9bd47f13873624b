#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/paths.h"

namespace tarnwick {

// The two steps of a build, exactly as the batch file writes them, run with the
// build folder (the parent of the toolchain folder) as working folder:
//   bin\arm-none-eabi-gcc <options> "<folder><name>.c" -o "<folder><name>.o"
//   bin\arm-none-eabi-ld --emit-relocs <options> "<folder><name>.elf" "<folder><name>.o"
struct BuildInputs {
    std::string compilerFolder;  // ends with a separator
    std::string compilerOptions;
    std::string linkerOptions;
    std::string sourceFolder;  // ends with a separator
    std::string sourceName;    // file name without folder and extension
    // A folder holding the linker script, searched by the linker before its options
    // ("-L" "<folder>"), when the build folder holds none. Empty: the line as always.
    std::string linkerScriptFolder = {};
};

std::string ComposeCompileLine(const BuildInputs& in, char sep = kPathSep);
std::string ComposeLinkLine(const BuildInputs& in, char sep = kPathSep);

// The parent of the toolchain folder, with a trailing separator: cut before the last
// separator twice (each cut only when there is one), then append one.
std::string BuildFolderOf(std::string_view compilerFolder, char sep = kPathSep);

// Splits a command line into arguments as the Windows C run-time does: white space
// separates, double quotes group, 2n backslashes before a quote give n backslashes and
// a quote that opens or closes, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal, and "" inside quotes is a literal quote.
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

// The banners the batch file echoes between the steps.
inline constexpr const char* kCompileErrorBanner = "============== ERROR COMPILING ==============";
inline constexpr const char* kCompileDoneBanner = "============== COMPILE COMPLETED ==============";
inline constexpr const char* kLinkErrorBanner = "============== ERROR LINKING ============";
inline constexpr const char* kLinkDoneBanner = "============== LINK COMPLETED ==============";

}  // namespace tarnwick

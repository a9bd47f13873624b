#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "common/paths.h"
#include "toolchain/command_lines.h"

namespace tarnwick {

inline constexpr const char* kBatchName = "Pellvan.bat";

// Where the batch file is and where it runs: it runs in the build folder (the parent of
// the toolchain folder) and lies there too, unless that folder cannot be written (a
// toolchain installed under "Program Files"); then it lies in the user's temporary folder.
struct BuildScriptPlace {
    std::string buildFolder;   // the working folder of the build
    std::string scriptFolder;  // where the batch file lies
    std::string batchName;
    std::string Path() const { return scriptFolder + batchName; }
    bool InBuildFolder() const { return scriptFolder == buildFolder; }
};

// How the batch file's text becomes the bytes the command interpreter reads. Windows:
// the console's OEM code page, and the short (8.3) names of folders.
struct BatchTextCoding {
    // The bytes of `utf8` in the interpreter's code page; nothing when a character has none.
    std::function<std::optional<std::string>(std::string_view utf8)> encode;
    // The short form of an existing folder (with its trailing separator kept), or "" when
    // it has none.
    std::function<std::string(const std::string& folder)> shortFolder;
};

// The 24 lines of the batch file that compiles and links the source, each ended by
// CR LF, one byte per character. Characters taken from the fields are written as their
// ISO 8859-1 byte ('?' for one above U+00FF, which has none). A '%' in a field is
// written as "%%": the command interpreter would otherwise expand it as a variable.
std::string BuildScriptText(const BuildInputs& in, char sep = kPathSep);

// "%" -> "%%", so that the command interpreter reads the text as it stands.
std::string EscapeForBatch(std::string_view text);

// The batch file's bytes through `coding`. A line that holds a character the code page
// lacks is written again with the short forms of the source's and the linker script's
// folders; when that is not enough, the error names the character and what to do.
Expected<std::string> EncodedBuildScript(const BuildInputs& in, const BatchTextCoding& coding, char sep = kPathSep);

// Writes the batch file (through `coding` when it is given, else as BuildScriptText)
// into the build folder, replacing any earlier one; when that folder cannot be written,
// into `fallbackFolder` (with its trailing separator) instead. The error names every
// place tried and the system's reason: a batch file left from an earlier build must
// never run in place of this one.
Expected<BuildScriptPlace> WriteBuildScript(const BuildInputs& in, const std::string& fallbackFolder,
                                            const BatchTextCoding* coding = nullptr, char sep = kPathSep);

}  // namespace tarnwick

#pragma once
#include <string>
#include <string_view>

#include "common/paths.h"
#include "toolchain/command_lines.h"

namespace tarnwick {

inline constexpr const char* kBatchName = "Pellvan.bat";

// Where the batch file goes: the build folder (the parent of the toolchain folder)
// and its name.
struct BuildScriptPlace {
    std::string buildFolder;
    std::string batchName;
    std::string Path() const { return buildFolder + batchName; }
};

// The 24 lines of the batch file that compiles and links the source, each ended by
// CR LF, one byte per character. Characters taken from the fields are written as their
// ISO 8859-1 byte ('?' for one above U+00FF, which has none). A '%' in a field is
// written as "%%": the command interpreter would otherwise expand it as a variable.
std::string BuildScriptText(const BuildInputs& in, char sep = kPathSep);

// "%" -> "%%", so that the command interpreter reads the text as it stands.
std::string EscapeForBatch(std::string_view text);

// Works out the place from in.compilerFolder and writes the batch file there, replacing
// any earlier one. Reports nothing: a file that cannot be written is noticed by whoever
// runs it.
BuildScriptPlace WriteBuildScript(const BuildInputs& in, char sep = kPathSep);

}  // namespace tarnwick

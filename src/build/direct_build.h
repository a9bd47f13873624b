#pragma once
#include <ostream>
#include <string>

#include "build/command_lines.h"
#include "common/program_runner.h"

namespace tarnwick {

// The build that the batch file describes, run without a command interpreter: each
// program started directly from the build folder with its arguments split as Windows
// would split the command line, the same banners printed, stopping at the first
// failed step. The previous object and ELF files are removed first, so that a failed
// build never leaves an old ELF file to be converted (but never a file that is the
// source itself).
struct DirectBuild {
    BuildInputs inputs;
    // The source's extension as the file has it: ".c", or another case of it (".C"), which
    // gcc would take for C++ unless told "-x c".
    std::string sourceExtension = ".c";
    // Where the linker looks for the linker script named in the options ("" for nowhere
    // but the build folder); passed as "-L <folder>" ahead of the linker options.
    std::string linkerScriptFolder;
    char sep = kPathSep;
};

// True when both steps succeeded and the ELF file is there. The banners of the steps
// that succeed go to `out`; a program that cannot start and the banner of a failed step
// go to `err`, where the compiler and the linker write their own errors.
// Between the steps the compiler names the libgcc that matches the compiler options;
// it is linked after the object, so that the routines the code calls for 64-bit
// division and the like are found (`libgcc` receives its path, "" when there is none,
// which a warning says). A link that fails for want of a maths-library routine gets one
// more line that says why and what to do.
bool RunDirectBuild(const DirectBuild& build, ProgramRunner& runner, std::ostream& out, std::ostream& err,
                    std::string* libgcc = nullptr);

std::vector<std::string> CompileArguments(const DirectBuild& build);
// `libgcc`: the library placed after the object ("" for none).
std::vector<std::string> LinkArguments(const DirectBuild& build, const std::string& libgcc = "");

}  // namespace tarnwick

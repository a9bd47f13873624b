#pragma once
#include <ostream>
#include <string>

#include "common/program_runner.h"
#include "toolchain/command_lines.h"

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
    // Where tarnwick's own archives of library routines are ("" for none).
    std::string runtimeFolder;
    // The boards' headers shipped with tarnwick (cmm2.h, picomite.h), passed as
    // "-I <folder>" after the user's options, so that a folder of the user's comes first
    // ("" for none).
    std::string includeFolder;
    // Each variable and constant in a section of its own (-fdata-sections), so that a link
    // with --gc-sections keeps only the data that its code uses: JOIN's blocks.
    bool dataSections = false;
    char sep = kPathSep;
};

// The libraries a link takes code from, each "" when there is none, in the order the
// linker searches them: tarnwick's replacements first, then libgcc, then the C library.
struct LinkLibraries {
    std::string runtime;
    std::string libgcc;
    std::string libc;
    bool Empty() const { return runtime.empty() && libgcc.empty() && libc.empty(); }
};

// The libraries after the object: one group, so that a C library routine may call into
// libgcc and the other way round.
std::vector<std::string> LibraryArguments(const LinkLibraries& libraries);

// True when both steps succeeded and the ELF file is there. The banners of the steps
// that succeed go to `out`; a program that cannot start and the banner of a failed step
// go to `err`, where the compiler and the linker write their own errors.
// Between the steps the compiler names the libgcc and the C library that match the
// compiler options; they are linked after the object, so that the routines the code
// calls for 64-bit division, memcpy and the like are found (`libraries` receives them;
// a library that is not there gets a warning). The link keeps its relocations
// (--emit-relocs), for the conversion to see what the code reaches. A link that fails for
// want of a maths-library routine or a system call gets one more line that says why and
// what to do.
bool RunDirectBuild(const DirectBuild& build, ProgramRunner& runner, std::ostream& out, std::ostream& err,
                    LinkLibraries* libraries = nullptr);

// The compile runs in the source's folder, so that relative paths in the compiler
// options (-I., -I include, -include config.h) mean the folder of the source, where the
// user's headers are; the compiler is named by its full path (the toolchain folder's,
// made absolute when it is not). The link and the questions about libraries run in the
// toolchain's parent folder, as they always have (-T arm-gcc-link.ld is looked up there).
std::vector<std::string> CompileArguments(const DirectBuild& build);
// Where the compile runs: the source's folder ("." when it has none).
std::string CompileFolder(const DirectBuild& build);
std::vector<std::string> LinkArguments(const DirectBuild& build, const LinkLibraries& libraries = {});

}  // namespace tarnwick

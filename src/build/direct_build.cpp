/*
 * Makes a CSUB's ELF file by starting the compiler and then the linker directly. RunDirectBuild
 * clears the old outputs, compiles, asks FindLibgcc for the library to link and hands its path to
 * Linked. A failed compile or link ends the build, while a missing libgcc costs only a warning.
 * Both command lines build their file names from the same stem, so the object that the compiler
 * writes is the one that the linker reads.
 */
#include "build/direct_build.h"

#include <filesystem>

#include "build/library_helpers.h"
#include "common/paths.h"

namespace tarnwick {
namespace {

// The two parts are joined as they stand, so a folder that is not empty has to bring its own
// trailing separator.
std::string Stem(const DirectBuild& b) { return b.inputs.sourceFolder + b.inputs.sourceName; }

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

bool Succeeded(ProgramRunner& runner, const std::vector<std::string>& argv, const std::string& folder,
               std::ostream& out, std::ostream& err) {
    // Run is given neither stream, so text still buffered here could appear after the program's
    // own output.
    out.flush();
    err.flush();
    const ProgramRun run = runner.Run(argv, folder);
    if (!run.started) err << "cannot start " << argv.front() << ": " << run.error << "\n";
    return run.started && run.exitCode == 0;
}

void RemoveUnlessSource(const DirectBuild& b, const std::string& path) {
    if (SamePath(PathFromUtf8(path), PathFromUtf8(Stem(b) + b.sourceExtension))) return;
    // Taking the error code keeps remove from throwing: a file that cannot be removed does not
    // stop the build.
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(path), ignored);
}

}  // namespace

std::vector<std::string> CompileArguments(const DirectBuild& b) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-gcc"};
    Append(argv, SplitWindowsCommandLine(b.inputs.compilerOptions));
    // gcc applies -x to the inputs that follow it, so it has to stand before the source.
    if (b.sourceExtension != ".c") Append(argv, {"-x", "c"});
    Append(argv, {Stem(b) + b.sourceExtension, "-o", Stem(b) + ".o"});
    return argv;
}

std::vector<std::string> LinkArguments(const DirectBuild& b, const std::string& libgcc) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-ld"};
    if (!b.linkerScriptFolder.empty()) Append(argv, {"-L", b.linkerScriptFolder});
    Append(argv, SplitWindowsCommandLine(b.inputs.linkerOptions));
    // No -o is added here: the ELF name is the output only if the linker options end with one.
    Append(argv, {Stem(b) + ".elf", Stem(b) + ".o"});
    // ld searches an archive at its place on the line, for symbols undefined by then; ahead of the
    // object it would supply nothing.
    if (!libgcc.empty()) argv.push_back(libgcc);
    return argv;
}

namespace {

// The link, with the linker's messages looked at before they are passed on.
bool Linked(const DirectBuild& b, const std::string& libgcc, ProgramRunner& runner, const std::string& folder,
            std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    const std::vector<std::string> argv = LinkArguments(b, libgcc);
    std::string said, errors;
    const ProgramRun run = runner.RunCollected(argv, folder, said, errors);
    out << said;
    err << errors;
    if (!run.started) err << "cannot start " << argv.front() << ": " << run.error << "\n";
    const bool linked = run.started && run.exitCode == 0;
    if (!linked) {
        const std::vector<std::string> libm = LibmRoutinesIn(errors);
        if (!libm.empty()) err << LibmNote(libm) << "\n";
    }
    return linked;
}

}  // namespace

bool RunDirectBuild(const DirectBuild& b, ProgramRunner& runner, std::ostream& out, std::ostream& err,
                    std::string* libgccOut) {
    RemoveUnlessSource(b, Stem(b) + ".o");
    RemoveUnlessSource(b, Stem(b) + ".elf");

    const std::string folder = BuildFolderOf(b.inputs.compilerFolder, b.sep);
    if (!Succeeded(runner, CompileArguments(b), folder, out, err)) {
        err << kCompileErrorBanner << "\n";
        return false;
    }
    out << kCompileDoneBanner << "\n";
    const LibgccLookup libgcc = FindLibgcc(b, runner);
    if (!libgcc.problem.empty()) err << "warning: linking without libgcc: " << libgcc.problem << "\n";
    // Set only once the compile has succeeded; after a failed one the caller's string is left as
    // it was.
    if (libgccOut) *libgccOut = libgcc.path;
    if (!Linked(b, libgcc.path, runner, folder, out, err)) {
        err << kLinkErrorBanner << "\n";
        return false;
    }
    out << kLinkDoneBanner << "\n";
    out.flush();
    std::error_code ignored;
    // The linker's zero status is not enough, the file must exist too. The removal at the top
    // gives this test its meaning, since a left-over ELF file would pass it.
    return std::filesystem::exists(PathFromUtf8(Stem(b) + ".elf"), ignored);
}

}  // namespace tarnwick

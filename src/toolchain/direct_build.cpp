/*
 * Runs the compile and the link as child processes, with arguments as lists instead of one command
 * line. RunDirectBuild removes old outputs, compiles in the source's folder, asks for the
 * libraries that suit the options, then links in the toolchain's parent folder. The compiler's
 * messages go straight through, while the linker's are collected, so that a failed link can be
 * explained from its error text.
 */
#include "toolchain/direct_build.h"

#include <filesystem>

#include "common/paths.h"
#include "toolchain/library_helpers.h"

namespace tarnwick {
namespace {

std::string Stem(const DirectBuild& b) { return b.inputs.sourceFolder + b.inputs.sourceName; }

bool IsAssemblerSource(std::string_view extension) { return extension == ".s" || extension == ".S"; }

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

bool Succeeded(ProgramRunner& runner, const std::vector<std::string>& argv, const std::string& folder,
               std::ostream& out, std::ostream& err) {
    // Flushed before the child starts, so that text still buffered here does not appear after the
    // child's own output.
    out.flush();
    err.flush();
    const ProgramRun run = runner.Run(argv, folder);
    if (!run.started) err << "cannot start " << argv.front() << ": " << run.error << "\n";
    return run.started && run.exitCode == 0;
}

void RemoveUnlessSource(const DirectBuild& b, const std::string& path) {
    if (SamePath(PathFromUtf8(path), PathFromUtf8(Stem(b) + b.sourceExtension))) return;
    // A file that is missing or cannot be removed does not stop the build.
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(path), ignored);
}

}  // namespace

std::string CompileFolder(const DirectBuild& b) {
    return b.inputs.sourceFolder.empty() ? std::string(".") : b.inputs.sourceFolder;
}

std::vector<std::string> CompileArguments(const DirectBuild& b) {
    std::string folder = b.inputs.compilerFolder;
    // A forward slash counts as an ending too, whatever `sep` is.
    if (!folder.empty() && folder.back() != b.sep && folder.back() != '/') folder += b.sep;
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(folder), ignored);
    // An empty result means the path could not be made absolute; the folder then stays as given.
    if (!absolute.empty()) folder = Utf8FromPath(absolute);
    std::vector<std::string> argv{folder + "arm-none-eabi-gcc"};
    Append(argv, SplitWindowsCommandLine(b.inputs.compilerOptions));
    if (!b.includeFolder.empty()) Append(argv, {"-I", b.includeFolder});
    if (b.dataSections) argv.push_back("-fdata-sections");
    // gcc knows .s (assembler) and .S (assembler through the preprocessor) by their names;
    // ".C" would be C++ to it.
    if (b.sourceExtension != ".c" && !IsAssemblerSource(b.sourceExtension)) Append(argv, {"-x", "c"});
    Append(argv, {Stem(b) + b.sourceExtension, "-o", Stem(b) + ".o"});
    return argv;
}

std::vector<std::string> LibraryArguments(const LinkLibraries& libraries) {
    // Without libraries there is no group at all, not an empty one.
    if (libraries.Empty()) return {};
    std::vector<std::string> argv{"--start-group"};
    for (const std::string* library : {&libraries.runtime, &libraries.libgcc, &libraries.libc})
        if (!library->empty()) argv.push_back(*library);
    argv.push_back("--end-group");
    return argv;
}

std::vector<std::string> LinkArguments(const DirectBuild& b, const LinkLibraries& libraries) {
    // This name is relative, unlike the compiler's, because the link runs in the toolchain's
    // parent folder.
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-ld"};
    if (!b.linkerScriptFolder.empty()) Append(argv, {"-L", b.linkerScriptFolder});
    argv.push_back("--emit-relocs");
    Append(argv, SplitWindowsCommandLine(b.inputs.linkerOptions));
    Append(argv, {Stem(b) + ".elf", Stem(b) + ".o"});
    // ld takes from an archive only what is still undefined when it gets there, so the group has
    // to follow the object that makes the calls.
    Append(argv, LibraryArguments(libraries));
    return argv;
}

namespace {

// The link, with the linker's messages looked at before they are passed on.
bool Linked(const DirectBuild& b, const LinkLibraries& libraries, ProgramRunner& runner, const std::string& folder,
            std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    const std::vector<std::string> argv = LinkArguments(b, libraries);
    std::string said, errors;
    // Nothing the linker says is shown until it has ended; its normal output then comes before its
    // errors.
    const ProgramRun run = runner.RunCollected(argv, folder, said, errors);
    out << said;
    err << errors;
    if (!run.started) err << "cannot start " << argv.front() << ": " << run.error << "\n";
    const bool linked = run.started && run.exitCode == 0;
    // The notes add to the linker's own errors and are looked for only after a failure, so a link
    // that merely warns gets none.
    if (!linked) {
        const std::vector<std::string> libm = LibmRoutinesIn(errors);
        if (!libm.empty()) err << LibmNote(libm) << "\n";
        const std::vector<std::string> calls = SystemCallsIn(errors);
        if (!calls.empty()) err << SystemCallNote(calls) << "\n";
    }
    return linked;
}

}  // namespace

// Each step returns false at once on failure, after its banner. A library that cannot be found
// only warns, since code that needs nothing from it still links.
bool RunDirectBuild(const DirectBuild& b, ProgramRunner& runner, std::ostream& out, std::ostream& err,
                    LinkLibraries* librariesOut) {
    RemoveUnlessSource(b, Stem(b) + ".o");
    RemoveUnlessSource(b, Stem(b) + ".elf");

    const std::string folder = BuildFolderOf(b.inputs.compilerFolder, b.sep);
    if (!Succeeded(runner, CompileArguments(b), CompileFolder(b), out, err)) {
        err << kCompileErrorBanner << "\n";
        return false;
    }
    out << kCompileDoneBanner << "\n";
    LinkLibraries libraries;
    const LibgccLookup libgcc = FindLibgcc(b, runner);
    if (!libgcc.problem.empty()) err << "warning: linking without libgcc: " << libgcc.problem << "\n";
    libraries.libgcc = libgcc.path;
    const LibgccLookup libc = FindLibc(b, runner);
    if (!libc.problem.empty()) err << "warning: linking without the C library: " << libc.problem << "\n";
    libraries.libc = libc.path;
    // Needs the libgcc path found above, so this lookup has to come after FindLibgcc.
    libraries.runtime = RuntimeArchiveFor(libgcc.path, b.runtimeFolder, b.sep);
    // Filled in before the link, so the caller has the libraries even when linking fails; after a
    // failed compile the caller's value is unchanged.
    if (librariesOut) *librariesOut = libraries;
    if (!Linked(b, libraries, runner, folder, out, err)) {
        err << kLinkErrorBanner << "\n";
        return false;
    }
    out << kLinkDoneBanner << "\n";
    out.flush();
    std::error_code ignored;
    // An exit code of 0 is not enough: if the linker options send the output elsewhere, the result
    // is false although both banners were printed.
    return std::filesystem::exists(PathFromUtf8(Stem(b) + ".elf"), ignored);
}

}  // namespace tarnwick

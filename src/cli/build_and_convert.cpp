/*
 * Builds a CSUB file from a C or assembler source. BuildAndConvert locks the source and calls
 * BuildForConversion, which checks the input, gets the plan from PlanBuild, runs the build and
 * describes the ELF file in a ConversionRequest; ConvertAndReport then does the conversion.
 * Unusable input is thrown as UsageError before the build starts, while a failed build comes back
 * as false. For some JOIN builds the request also carries a block linker, and Ctrl-C is then
 * caught in a flag until that work ends.
 */
#include "cli/build_and_convert.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include "cli/conversion_output.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "csub/basic_limits.h"
#include "csub/csub_file_name.h"
#include "csub/csub_output.h"
#include "platform/platform.h"
#include "settings/choice_rules.h"
#include "toolchain/block_link.h"
#include "toolchain/direct_build.h"
#include "toolchain/library_helpers.h"

namespace tarnwick::cli {
namespace {

// An empty folder stays empty: adding a separator would turn it into the root folder. A '/' at the
// end is accepted on each platform.
std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != kPathSep && folder.back() != '/') folder += kPathSep;
    return folder;
}

// The name a MERGE CSUB gets, refused (with the rule) when MMBasic could not load it.
std::string MergeName(const BuildOptions& o, const std::string& sourceName) {
    // Only a name that is empty and has no origin falls back to the source's name. With an origin
    // set, an empty name was given on purpose and goes through the rule check like any other.
    const bool fromSource = o.name.empty() && o.nameOrigin.empty();
    std::string name = fromSource ? sourceName : o.name;
    const std::string problem = BasicNameProblem(name);
    if (problem.empty()) return name;
    if (fromSource) throw UsageError{"the source's name gives the CSUB name: " + problem + "; give one with --name"};
    if (o.nameOrigin == "--name") throw UsageError{"--name: " + problem};
    throw UsageError{o.nameOrigin + ": " + problem +
                     "; give another with --name, or save one with 'tarnwick config set csub-name NAME'"};
}

}  // namespace

std::string MergeCsubName(const BuildOptions& o) {
    return MergeName(o, BaseName(Utf8FromPath(std::filesystem::absolute(PathFromUtf8(o.source)))));
}

namespace {

// Refuses a toolchain folder that is not there, lacks the compiler or the linker, or is
// not the bin folder that the build starts them from (bin/<program>, run in the folder
// above it): otherwise the build would run programs of some other folder, or none.
void RequireToolchain(const std::string& folder, const std::string& origin) {
    namespace fs = std::filesystem;
    // Each message below starts with where the folder came from and the folder itself, as in
    // "--toolchain /opt/arm/bin/: no such folder".
    const std::string who = origin + " " + folder + ": ";
    std::error_code ec;
    // With the error_code overload, a folder that cannot be examined counts as missing instead of
    // throwing a filesystem error past the UsageError handling.
    if (!fs::is_directory(PathFromUtf8(folder), ec)) throw UsageError{who + "no such folder"};
    for (int i = 0; i < 2; ++i) {
        const std::string program = ToolchainFileName(i);
        // The program name is appended directly, so the caller must pass a folder that ends in a
        // separator.
        if (!fs::is_regular_file(PathFromUtf8(folder + program), ec))
            throw UsageError{who + "the folder holds no " + program + " (a toolchain's bin folder holds " +
                             ToolchainFileName(0) + " and " + ToolchainFileName(1) + ")"};
    }
    const std::string buildFolder = BuildFolderOf(folder);
    // With /opt/arm/bin/ the folder above is /opt/arm/, and adding "bin" leads back to the same
    // place. With /opt/arm/tools/ it leads to /opt/arm/bin, so the programs just checked would not
    // be the ones run.
    if (!SamePath(PathFromUtf8(folder), PathFromUtf8(buildFolder + "bin")))
        throw UsageError{who + "the build runs bin" + kPathSep + ToolchainFileName(0) + " in the folder above it, " +
                         buildFolder + ": give the toolchain's folder named bin"};
}

// Ctrl-C while JOIN links blocks on their own: noted, so that the work stops at the next
// link and the scratch folder is removed on the way out; a second one ends the program
// at once.
volatile std::sig_atomic_t g_Interrupted = 0;

// A signal handler may do very little, so this one only sets the flag and restores the default
// action, which is what makes a second Ctrl-C end the program.
extern "C" void OnInterruptDuringLinks(int) {
    g_Interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

// Catches Ctrl-C for as long as the object lives and then puts the earlier handler back. The flag
// is shared by the whole program, since a handler gets no object to work on, so two watches must
// not overlap.
class InterruptWatch {
public:
    InterruptWatch() {
        // Cleared before the handler goes in; the other way round, a Ctrl-C arriving between the
        // two steps would be lost.
        g_Interrupted = 0;
        previous_ = std::signal(SIGINT, OnInterruptDuringLinks);
    }
    // SIG_ERR means that installing the handler failed and is no handler to restore, so the
    // default action is set instead.
    ~InterruptWatch() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    bool Fired() const { return g_Interrupted != 0; }

private:
    void (*previous_)(int) = SIG_DFL;
};

constexpr int kExitInterrupted = 130;

}  // namespace

bool IsCSource(const std::string& path) {
    const std::string ext = Utf8FromPath(PathFromUtf8(path).extension());
    return ext == ".c" || ext == ".C";
}

bool IsBuildSource(const std::string& path) {
    const std::string ext = Utf8FromPath(PathFromUtf8(path).extension());
    return IsCSource(path) || ext == ".s" || ext == ".S";
}

std::string NotASourceMessage(const std::string& path, const std::string& takes) {
    return path + " is not " + takes + "; to make CSUBs of an ELF file you linked yourself, use 'tarnwick convert " +
           "ELF --merge NAME' or 'tarnwick convert ELF --join'";
}

void RequireBuildSource(const std::string& path) {
    if (!IsBuildSource(path))
        throw UsageError{NotASourceMessage(path, "a C source (.c) or an assembler source (.s, .S)")};
}

void AddToolchainOptions(CLI::App* cmd, BuildOptions& o, bool savedDefaults) {
    const std::string onPath = "where arm-none-eabi-gcc is on PATH";
    cmd->add_option("--toolchain", o.toolchain,
                    "Folder holding arm-none-eabi-gcc and arm-none-eabi-ld (default: " +
                        (savedDefaults ? "the saved compiler-folder, else " + onPath : onPath) + ")");
    CLI::Option* compiler = cmd->add_option("--compiler-options", o.compilerOptions, "Options for the compiler");
    CLI::Option* linker = cmd->add_option("--linker-options", o.linkerOptions, "Options for the linker");
    if (savedDefaults) {
        compiler->description("Options for the compiler (default: the saved compiler-options)");
        linker->description("Options for the linker (default: the saved linker-options)");
    } else {
        compiler->description("Options for the compiler (default: the board's; see --board)");
        // The help can show the value itself here, as no settings file will replace it later.
        linker->capture_default_str();
    }
}

DirectBuild PlanBuild(const BuildOptions& o, const std::string& source) {
    namespace fs = std::filesystem;
    DirectBuild build;
    std::string toolchain = o.toolchain.empty() ? DefaultToolchainFolder() : o.toolchain;
    if (toolchain.empty())
        throw UsageError{"arm-none-eabi-gcc is not on PATH: give the toolchain folder with --toolchain"};
    // Made absolute and normalized before the checks: from /home/u, "tools/../bin" becomes
    // "/home/u/bin/". The separator at the end is needed where file names are appended.
    toolchain =
        WithTrailingSeparator(Utf8FromPath(fs::absolute(PathFromUtf8(toolchain)).lexically_normal().make_preferred()));
    // The PATH wording ends in a comma because the folder follows it in the message.
    const std::string origin = o.toolchain.empty()         ? "the folder of arm-none-eabi-gcc on PATH,"
                               : o.toolchainOrigin.empty() ? "--toolchain"
                                                           : o.toolchainOrigin;
    RequireToolchain(toolchain, origin);
    build.inputs.compilerFolder = toolchain;
    build.inputs.compilerOptions = o.compilerOptions;
    build.inputs.linkerOptions = o.linkerOptions;
    build.inputs.sourceFolder = FolderPart(source);
    build.inputs.sourceName = BaseName(source);
    build.sourceExtension = Utf8FromPath(PathFromUtf8(source).extension());
    build.linkerScriptFolder = LinkerScriptFolder(toolchain);
    build.runtimeFolder = ShippedFolderOf(kArmv6mRuntimeArchive);
    // The boards' headers, so that #include "picomite.h" works from any folder.
    if (const std::string shipped = ShippedFolderOf(std::string("include") + kPathSep + "picomite.h"); !shipped.empty())
        build.includeFolder = shipped + "include";
    return build;
}

bool BuildForConversion(const BuildOptions& o, Layout layout, ConversionRequest& request, BuiltSource* built) {
    namespace fs = std::filesystem;
    RequireBuildSource(o.source);
    const fs::path sourcePath = fs::absolute(PathFromUtf8(o.source)).make_preferred();
    std::error_code ec;
    if (!fs::is_regular_file(sourcePath, ec)) throw UsageError{"no such source file: " + o.source};
    const std::string sourceName = BaseName(Utf8FromPath(sourcePath));
    // JOIN names each block after its function (the conversion checks those names).
    const std::string csubName = layout == Layout::Merge ? MergeName(o, sourceName) : sourceName;

    const std::string source = Utf8FromPath(sourcePath);
    DirectBuild build = PlanBuild(o, source);
    build.dataSections = layout == Layout::Join;

    auto runner = platform::MakeProgramRunner();
    LinkLibraries libraries;
    if (!RunDirectBuild(build, *runner, std::cout, std::cerr, &libraries)) return false;
    // Filled only after a successful build; on failure the caller's object stays as it was.
    if (built) *built = BuiltSource{build, libraries};

    // For /home/u/blink.c the stem is /home/u/blink, and the build has left blink.o and blink.elf
    // there.
    const std::string stem = build.inputs.sourceFolder + build.inputs.sourceName;
    request.elfPath = stem + ".elf";
    request.csubName = csubName;
    request.sourceFile = source;
    request.layout = layout;
    // Read from the object file, so this has to come after the build that writes it.
    request.sourceSymbols = SymbolsDefinedIn(stem + ".o");
    request.functionsApart = FunctionsInSectionsOfTheirOwn(stem + ".o");
    return true;
}

int BuildAndConvert(const BuildOptions& o, Layout layout, ConversionResult* result) {
    // One build of a source at a time: another one would remove this one's files midway.
    const std::string source =
        Utf8FromPath(std::filesystem::absolute(PathFromUtf8(o.source)).lexically_normal().make_preferred());
    // The path is normalized so that "a.c" and "./a.c" ask for the same lock. It is held until
    // this function returns and so covers the conversion, which still reads the built files.
    const auto lock = platform::LockSource(source, [&] {
        std::cerr << "note: another build of " << o.source << " is running: waiting for it to finish" << std::endl;
    });
    ConversionRequest request;
    BuiltSource built;
    if (!BuildForConversion(o, layout, request, &built)) {
        // The compiler's or the linker's messages came first: what became of the .bas file ends them.
        std::cerr << NotWrittenMessage(CsubFileBeside(source)) << std::endl;
        return kExitError;
    }
    // No blocks are linked on their own in these cases, so Ctrl-C keeps its usual effect and no
    // watch is needed.
    if (layout != Layout::Join || !GivesFunctionsSections(built.build.inputs.compilerOptions))
        return ConvertAndReport(request, result, o.board);

    InterruptWatch interrupt;
    int code = kExitOk;
    try {
        auto runner = platform::MakeProgramRunner();
        // The request only points to this object, which ends with the try block, so the conversion
        // has to run inside it.
        BlockLinks links(built.build, built.libraries, *runner, [&interrupt] { return interrupt.Fired(); });
        request.blockLinker = &links;
        code = ConvertAndReport(request, result, o.board);
    } catch (const BuildInterrupted&) {
        std::cerr << "Interrupted: no .bas file was written\n";
        return kExitInterrupted;
    }
    // A Ctrl-C after the last check for it does not throw: the conversion has run to its end. The
    // status is still 130, but the message makes no claim about the .bas file.
    if (!interrupt.Fired()) return code;
    std::cerr << "Interrupted\n";
    return kExitInterrupted;
}

}  // namespace tarnwick::cli

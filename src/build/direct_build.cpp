#include "build/direct_build.h"

#include <filesystem>

#include "common/paths.h"

namespace tarnwick {
namespace {

std::string Stem(const DirectBuild& b) { return b.inputs.sourceFolder + b.inputs.sourceName; }

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

bool Succeeded(ProgramRunner& runner, const std::vector<std::string>& argv, const std::string& folder,
               std::ostream& out) {
    out.flush();
    const ProgramRun run = runner.Run(argv, folder);
    if (!run.started) out << "cannot start " << argv.front() << ": " << run.error << "\n";
    return run.started && run.exitCode == 0;
}

}  // namespace

std::vector<std::string> CompileArguments(const DirectBuild& b) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-gcc"};
    Append(argv, SplitWindowsCommandLine(b.inputs.compilerOptions));
    Append(argv, {Stem(b) + ".c", "-o", Stem(b) + ".o"});
    return argv;
}

std::vector<std::string> LinkArguments(const DirectBuild& b) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-ld"};
    if (!b.linkerScriptFolder.empty()) Append(argv, {"-L", b.linkerScriptFolder});
    Append(argv, SplitWindowsCommandLine(b.inputs.linkerOptions));
    Append(argv, {Stem(b) + ".elf", Stem(b) + ".o"});
    return argv;
}

bool RunDirectBuild(const DirectBuild& b, ProgramRunner& runner, std::ostream& out) {
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(Stem(b) + ".o"), ignored);
    std::filesystem::remove(PathFromUtf8(Stem(b) + ".elf"), ignored);

    const std::string folder = BuildFolderOf(b.inputs.compilerFolder, b.sep);
    if (!Succeeded(runner, CompileArguments(b), folder, out)) {
        out << kCompileErrorBanner << "\n";
        return false;
    }
    out << kCompileDoneBanner << "\n";
    if (!Succeeded(runner, LinkArguments(b), folder, out)) {
        out << kLinkErrorBanner << "\n";
        return false;
    }
    out << kLinkDoneBanner << "\n";
    out.flush();
    return std::filesystem::exists(PathFromUtf8(Stem(b) + ".elf"), ignored);
}

}  // namespace tarnwick

// tarnwick merge SOURCE.c [--name NAME] / tarnwick join SOURCE.c, with --toolchain,
// --compiler-options and --linker-options: compile, link, convert.
#include <filesystem>
#include <iostream>

#include "build/direct_build.h"
#include "build/option_defaults.h"
#include "cli/conversion_output.h"
#include "cli/csub_commands.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "platform/platform.h"

namespace tarnwick::cli {
namespace {

struct BuildOptions {
    std::string source;
    std::string name;
    std::string toolchain;
    std::string compilerOptions = kDefaultCompilerOptions;
    std::string linkerOptions = kDefaultLinkerOptions;
};

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != kPathSep && folder.back() != '/') folder += kPathSep;
    return folder;
}

int BuildAndConvert(const BuildOptions& o, int mode) {
    namespace fs = std::filesystem;
    const fs::path sourcePath = fs::absolute(PathFromUtf8(o.source)).make_preferred();
    std::error_code ec;
    if (!fs::is_regular_file(sourcePath, ec)) throw UsageError{"no such source file: " + o.source};

    DirectBuild build;
    std::string toolchain = o.toolchain.empty() ? DefaultToolchainFolder() : o.toolchain;
    if (toolchain.empty())
        throw UsageError{"arm-none-eabi-gcc is not on PATH: give the toolchain folder with --toolchain"};
    toolchain = WithTrailingSeparator(Utf8FromPath(fs::absolute(PathFromUtf8(toolchain)).make_preferred()));
    const std::string source = Utf8FromPath(sourcePath);
    build.inputs.compilerFolder = toolchain;
    build.inputs.compilerOptions = o.compilerOptions;
    build.inputs.linkerOptions = o.linkerOptions;
    build.inputs.sourceFolder = FolderPart(source);
    build.inputs.sourceName = BaseName(source);
    build.linkerScriptFolder = LinkerScriptFolder(toolchain);

    auto runner = platform::MakeProgramRunner();
    if (!RunDirectBuild(build, *runner, std::cout)) return kExitError;

    ConversionRequest request;
    request.elfPath = build.inputs.sourceFolder + build.inputs.sourceName + ".elf";
    request.csubName = o.name.empty() ? build.inputs.sourceName : o.name;
    request.sourceFile = source;
    request.mode = mode;
    return ConvertAndReport(request);
}

CLI::App* AddBuildCommand(CLI::App& app, const char* name, const char* help, std::shared_ptr<BuildOptions> o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("SOURCE", o->source, "The C source file")->required();
    cmd->add_option("--toolchain", o->toolchain,
                    "Folder holding arm-none-eabi-gcc and arm-none-eabi-ld (default: where arm-none-eabi-gcc is on PATH)");
    cmd->add_option("--compiler-options", o->compilerOptions, "Options for the compiler")->capture_default_str();
    cmd->add_option("--linker-options", o->linkerOptions, "Options for the linker")->capture_default_str();
    return cmd;
}

}  // namespace

void RegisterBuildCommands(CLI::App& app, int& exitCode) {
    auto merge = std::make_shared<BuildOptions>();
    CLI::App* mergeCmd = AddBuildCommand(app, "merge", "Compile, link and write all functions as one CSUB", merge);
    mergeCmd->add_option("--name", merge->name, "Name of the CSUB (default: the source's base name)");
    mergeCmd->callback([merge, &exitCode] { exitCode = BuildAndConvert(*merge, kModeMerge); });

    auto join = std::make_shared<BuildOptions>();
    CLI::App* joinCmd = AddBuildCommand(app, "join", "Compile, link and write one CSUB per function", join);
    joinCmd->callback([join, &exitCode] { exitCode = BuildAndConvert(*join, kModeJoin); });
}

}  // namespace tarnwick::cli

#include "cli/build_and_convert.h"

#include <filesystem>
#include <iostream>

#include "build/direct_build.h"
#include "cli/conversion_output.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "platform/platform.h"

namespace tarnwick::cli {
namespace {

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != kPathSep && folder.back() != '/') folder += kPathSep;
    return folder;
}

}  // namespace

void AddToolchainOptions(CLI::App* cmd, BuildOptions& o) {
    cmd->add_option("--toolchain", o.toolchain,
                    "Folder holding arm-none-eabi-gcc and arm-none-eabi-ld (default: where arm-none-eabi-gcc is on PATH)");
    cmd->add_option("--compiler-options", o.compilerOptions, "Options for the compiler")->capture_default_str();
    cmd->add_option("--linker-options", o.linkerOptions, "Options for the linker")->capture_default_str();
}

bool BuildForConversion(const BuildOptions& o, Layout layout, ConversionRequest& request) {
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
    if (!RunDirectBuild(build, *runner, std::cout)) return false;

    request.elfPath = build.inputs.sourceFolder + build.inputs.sourceName + ".elf";
    request.csubName = o.name.empty() ? build.inputs.sourceName : o.name;
    request.sourceFile = source;
    request.layout = layout;
    return true;
}

int BuildAndConvert(const BuildOptions& o, Layout layout, ConversionResult* result) {
    ConversionRequest request;
    if (!BuildForConversion(o, layout, request)) return kExitError;
    return ConvertAndReport(request, result);
}

}  // namespace tarnwick::cli

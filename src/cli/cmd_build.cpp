// tarnwick merge SOURCE.c [--name NAME] / tarnwick join SOURCE.c, with --toolchain,
// --compiler-options and --linker-options: compile, link, convert.
#include "cli/build_and_convert.h"
#include "cli/csub_commands.h"

namespace tarnwick::cli {
namespace {

CLI::App* AddBuildCommand(CLI::App& app, const char* name, const char* help, std::shared_ptr<BuildOptions> o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("SOURCE", o->source, "The C source file")->required();
    AddToolchainOptions(cmd, *o);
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

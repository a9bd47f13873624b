// tarnwick merge [SOURCE.c] [--name NAME] / tarnwick join [SOURCE.c], with --toolchain,
// --compiler-options and --linker-options: compile, link, convert. What is not given comes
// from the settings saved in "KVELLConfig.txt" in the working folder (tarnwick config);
// what is given counts for this run only and is not saved.
#include "app/settings.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/csub_commands.h"
#include "cli/saved_settings.h"

namespace tarnwick::cli {
namespace {

bool Given(CLI::App* cmd, const char* option) { return cmd->get_option(option)->count() > 0; }

}  // namespace

bool TakeSavedChoices(CLI::App* cmd, BuildOptions& o, Layout layout) {
    SettingsRecord saved;  // the built-in defaults when there is no file
    if (!LoadSavedSettings(saved)) return false;
    if (o.source.empty()) o.source = saved.m_SourceFile;
    if (o.source.empty())
        throw UsageError{"no source file: give one, or save one with 'tarnwick config set source-file FILE'"};
    if (!Given(cmd, "--toolchain") && !saved.m_CompilerFolder.empty()) {
        o.toolchain = saved.m_CompilerFolder;  // none saved: from PATH
        o.toolchainOrigin = "the saved compiler-folder";
    }
    if (!Given(cmd, "--compiler-options")) o.compilerOptions = saved.m_CompilerOptions;
    if (!Given(cmd, "--linker-options")) o.linkerOptions = saved.m_LinkerOptions;
    if (layout == Layout::Merge && Given(cmd, "--name")) o.nameOrigin = "--name";
    if (layout == Layout::Merge && !Given(cmd, "--name") && !saved.m_CsubName.empty()) {
        o.name = saved.m_CsubName;  // none saved: the base name
        o.nameOrigin = "the saved csub-name";
    }
    return true;
}

namespace {

CLI::App* AddBuildCommand(CLI::App& app, const char* name, const char* help, std::shared_ptr<BuildOptions> o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("SOURCE", o->source, "The C source file (default: the saved source-file)");
    AddToolchainOptions(cmd, *o, true);
    cmd->footer("What is not given defaults to the choices saved in KVELLConfig.txt in this folder (see "
                "'tarnwick config'; given here, a choice counts for this run only). The build leaves <name>.o, "
                "<name>.elf and <name>_CSub.bas beside the source.");
    return cmd;
}

}  // namespace

void RegisterBuildCommands(CLI::App& app, int& exitCode) {
    auto merge = std::make_shared<BuildOptions>();
    CLI::App* mergeCmd = AddBuildCommand(app, "merge", "Compile, link and write all functions as one CSUB", merge);
    mergeCmd->add_option("--name", merge->name,
                         "Name of the CSUB (default: the saved csub-name, else the source's base name)");
    mergeCmd->callback([merge, mergeCmd, &exitCode] {
        exitCode = TakeSavedChoices(mergeCmd, *merge, Layout::Merge) ? BuildAndConvert(*merge, Layout::Merge) : kExitError;
    });

    auto join = std::make_shared<BuildOptions>();
    CLI::App* joinCmd = AddBuildCommand(app, "join", "Compile, link and write one CSUB per function", join);
    joinCmd->callback([join, joinCmd, &exitCode] {
        exitCode = TakeSavedChoices(joinCmd, *join, Layout::Join) ? BuildAndConvert(*join, Layout::Join) : kExitError;
    });
}

}  // namespace tarnwick::cli

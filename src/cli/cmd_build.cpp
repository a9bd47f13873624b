// tarnwick merge [SOURCE.c] [--name NAME] / tarnwick join [SOURCE.c], with --board,
// --toolchain, --compiler-options, --linker-options and --into PROGRAM.bas: compile, link,
// convert (and put the blocks into the program). What is not
// given comes from the settings saved in "KVELLConfig.txt" in the working folder (tarnwick
// config) and the board saved beside it; what is given counts for this run only and is not
// saved.
#include "cli/board_choice.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/program_into.h"
#include "cli/saved_settings.h"
#include "settings/settings.h"

namespace tarnwick::cli {
namespace {

bool Given(CLI::App* cmd, const char* option) { return cmd->get_option(option)->count() > 0; }

}  // namespace

bool TakeSavedChoices(CLI::App* cmd, BuildOptions& o, const std::string& boardName, Layout layout) {
    const Board* board = ChosenBoard(boardName);
    if (!board) return false;
    o.board = board;
    SettingsRecord saved;  // the built-in defaults when there is no file
    if (!LoadSavedSettings(saved)) return false;
    if (o.source.empty()) o.source = saved.sourceFile;
    if (o.source.empty())
        throw UsageError{"no source file: give one, or save one with 'tarnwick config set source-file FILE'"};
    if (!Given(cmd, "--toolchain") && !saved.compilerFolder.empty()) {
        o.toolchain = saved.compilerFolder;  // none saved: from PATH
        o.toolchainOrigin = "the saved compiler-folder";
    }
    const bool optionsGiven = Given(cmd, "--compiler-options");
    o.compilerOptions = CompilerOptionsFor(*board, optionsGiven ? std::optional(o.compilerOptions) : std::nullopt,
                                           saved.compilerOptions);
    WarnAboutOtherCore(*board, o.compilerOptions, !optionsGiven);
    if (!Given(cmd, "--linker-options")) o.linkerOptions = saved.linkerOptions;
    if (layout == Layout::Merge && Given(cmd, "--name")) o.nameOrigin = "--name";
    if (layout == Layout::Merge && !Given(cmd, "--name") && !saved.csubName.empty()) {
        o.name = saved.csubName;  // none saved: the base name
        o.nameOrigin = "the saved csub-name";
    }
    return true;
}

namespace {

// What merge and join are given besides the build.
struct BuildCommand {
    BuildOptions build;
    std::string board;
    std::string into;  // --into PROGRAM.bas, or ""
};

CLI::App* AddBuildCommand(CLI::App& app, const char* name, const char* help, BuildCommand& o) {
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("SOURCE", o.build.source, "The C source file (default: the saved source-file)");
    AddBoardOption(cmd, o.board);
    AddToolchainOptions(cmd, o.build, true);
    AddIntoOption(cmd, o.into);
    cmd->footer(
        "What is not given defaults to the choices saved in KVELLConfig.txt in this folder (see "
        "'tarnwick config'; given here, a choice counts for this run only). The build leaves <name>.o, "
        "<name>.elf and <name>_CSub.bas beside the source.");
    return cmd;
}

// The program is looked at before the build, which takes seconds, and written after it.
int Build(CLI::App* cmd, BuildCommand& o, Layout layout) {
    if (!TakeSavedChoices(cmd, o.build, o.board, layout)) return kExitError;
    if (o.into.empty()) return BuildAndConvert(o.build, layout);
    if (const auto problem = IntoProgramProblem(o.into, o.build.source)) {
        std::cerr << "tarnwick: " << *problem << "\n";
        return kExitError;
    }
    ConversionResult result;
    const int code = BuildAndConvert(o.build, layout, &result);
    if (code != kExitOk || result.outputPath.empty()) return code;
    return ReportInto(PutBuildIntoProgram(o.into, result.outputPath));
}

}  // namespace

void RegisterBuildCommands(CLI::App& app, int& exitCode) {
    auto merge = std::make_shared<BuildCommand>();
    CLI::App* mergeCmd = AddBuildCommand(app, "merge", "Compile, link and write all functions as one CSUB", *merge);
    mergeCmd->add_option("--name", merge->build.name,
                         "Name of the CSUB (default: the saved csub-name, else the source's base name)");
    mergeCmd->callback([merge, mergeCmd, &exitCode] { exitCode = Build(mergeCmd, *merge, Layout::Merge); });

    auto join = std::make_shared<BuildCommand>();
    CLI::App* joinCmd = AddBuildCommand(app, "join", "Compile, link and write one CSUB per function", *join);
    joinCmd->callback([join, joinCmd, &exitCode] { exitCode = Build(joinCmd, *join, Layout::Join); });
}

}  // namespace tarnwick::cli

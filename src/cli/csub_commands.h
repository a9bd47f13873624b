#pragma once
#include <CLI/CLI.hpp>

#include "cli/build_and_convert.h"

namespace tarnwick::cli {

// Each Register* adds its subcommand; the callback stores the command's exit code.
void RegisterConvert(CLI::App& app, int& exitCode);
void RegisterBuildCommands(CLI::App& app, int& exitCode);  // merge, join

// What merge, join and watch take from the saved choices when `cmd` was not given them:
// the source, the toolchain folder, the compiler options for the board (`boardName` as
// given to --board, "" for the saved board), the linker options, a MERGE name. False (the
// problem reported) when the settings file is no settings file or the saved board is none.
bool TakeSavedChoices(CLI::App* cmd, BuildOptions& o, const std::string& boardName, Layout layout);

}  // namespace tarnwick::cli

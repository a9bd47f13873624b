#pragma once
#include <CLI/CLI.hpp>

#include "cli/build_and_convert.h"

namespace tarnwick::cli {

// Each Register* adds its subcommand; the callback stores the command's exit code.
void RegisterConvert(CLI::App& app, int& exitCode);
void RegisterBuildCommands(CLI::App& app, int& exitCode);  // merge, join

// What merge, join and watch take from the saved choices when `cmd` was not given them:
// the source, the toolchain folder and options, a MERGE name. False (the problem
// reported) when the settings file is no settings file.
bool TakeSavedChoices(CLI::App* cmd, BuildOptions& o, Layout layout);

}  // namespace tarnwick::cli

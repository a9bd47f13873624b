#pragma once
#include <CLI/CLI.hpp>

namespace tarnwick::cli {

// Each Register* adds its subcommand; the callback stores the command's exit code.
void RegisterConvert(CLI::App& app, int& exitCode);
void RegisterBuildCommands(CLI::App& app, int& exitCode);  // merge, join

}  // namespace tarnwick::cli

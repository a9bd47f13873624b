#pragma once
#include <CLI/CLI.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::cli {

// Sets up a command (merge and join share one) on `app`; the command's callback stores
// its exit code in `exitCode`.
using Registrar = void (*)(CLI::App& app, int& exitCode);

struct Command {
    std::string_view name;
    Registrar add;
};

// Every command of this build, in the order the help lists them.
std::span<const Command> Commands();
bool IsCommand(std::string_view name);

// Sets up the commands on `app` for the command line `argv`.
void RegisterCommands(CLI::App& app, int& exitCode, int argc, char** argv);

// Says on stderr that `word` names no command of this build, with the command it may be
// a slip for; returns the exit code.
int UnknownCommand(std::string_view word);

// Of `names`, the one `word` is most likely a slip for (two slips at most), "" for none.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);

// Says on stderr, for each word `cmd` was given that looks like an option and is none of
// its own, the option it may be a slip for; returns how many there were.
int UnknownOptions(const CLI::App& cmd);

// The Register function of each cmd_*.cpp.
void RegisterNew(CLI::App& app, int& exitCode);  // new, examples
void RegisterConvert(CLI::App& app, int& exitCode);
void RegisterBuildCommands(CLI::App& app, int& exitCode);  // merge, join
void RegisterConfigCommands(CLI::App& app, int& exitCode);
void RegisterSend(CLI::App& app, int& exitCode);
void RegisterPorts(CLI::App& app, int& exitCode);
void RegisterWhere(CLI::App& app, int& exitCode);
void RegisterTerm(CLI::App& app, int& exitCode);
void RegisterFiles(CLI::App& app, int& exitCode);
void RegisterInfo(CLI::App& app, int& exitCode);
void RegisterGet(CLI::App& app, int& exitCode);
void RegisterPut(CLI::App& app, int& exitCode);
void RegisterRm(CLI::App& app, int& exitCode);
void RegisterWatch(CLI::App& app, int& exitCode);
void RegisterRun(CLI::App& app, int& exitCode);  // only in a build with the emulator

}  // namespace tarnwick::cli

// tarnwick: C source -> CSUB blocks for the Colour Maximite 2, from the command line.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string_view>

#include "cli/cli_support.h"
#include "cli/csub_commands.h"
#ifdef _WIN32
#include "platform/win32/console_program.h"
#endif

#ifdef TARNWICK_WITH_EMULATOR
namespace tarnwick::cli {
void RegisterRun(CLI::App& app, int& exitCode);  // cmd_run.cpp
}
#endif

namespace tarnwick::cli {
void RegisterConfigCommands(CLI::App& app, int& exitCode);  // cmd_config.cpp
void RegisterSend(CLI::App& app, int& exitCode);            // cmd_send.cpp
void RegisterPorts(CLI::App& app, int& exitCode);           // cmd_ports.cpp
void RegisterWhere(CLI::App& app, int& exitCode);           // cmd_where.cpp
void RegisterTerm(CLI::App& app, int& exitCode);            // cmd_term.cpp
void RegisterWatch(CLI::App& app, int& exitCode);           // cmd_watch.cpp
}

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "0"
#endif

namespace {

using Registrar = void (*)(CLI::App& app, int& exitCode);

// Every command, with the function that sets it up (one function may set up two).
struct Command {
    std::string_view name;
    Registrar add;
};
constexpr Command kCommands[] = {
    {"convert", tarnwick::cli::RegisterConvert},
    {"merge", tarnwick::cli::RegisterBuildCommands},
    {"join", tarnwick::cli::RegisterBuildCommands},
    {"config", tarnwick::cli::RegisterConfigCommands},
    {"send", tarnwick::cli::RegisterSend},
    {"ports", tarnwick::cli::RegisterPorts},
    {"where", tarnwick::cli::RegisterWhere},
    {"term", tarnwick::cli::RegisterTerm},
    {"watch", tarnwick::cli::RegisterWatch},
#ifdef TARNWICK_WITH_EMULATOR
    {"run", tarnwick::cli::RegisterRun},
#endif
};

// Setting up a command's options and checks costs more than a small conversion does, so
// a command named first is set up alone: nothing else can run then, and its help and its
// errors are the same either way. Anything else (no command, help, the version, a
// mistyped name) meets them all, so that the list and CLI11's errors stay complete.
void RegisterCommands(CLI::App& app, int& exitCode, int argc, char** argv) {
    if (argc > 1)
        for (const Command& c : kCommands)
            if (c.name == argv[1]) return c.add(app, exitCode);
    Registrar done = nullptr;
    for (const Command& c : kCommands)
        if (c.add != done) {
            c.add(app, exitCode);
            done = c.add;
        }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    tarnwick::win32::PrepareConsoleProgram(argc, argv);
#endif
    using namespace tarnwick::cli;
    CLI::App app{"tarnwick: turn C functions into CSUB blocks for the Colour Maximite 2"};
    app.set_version_flag("--version", "tarnwick " TARNWICK_VERSION);
    app.require_subcommand(1);
    app.footer("merge, join and send take what their command line does not give from the choices saved in "
               "KVELLConfig.txt in the working folder, shared with the Windows tool ('tarnwick config' shows them). "
               "'tarnwick COMMAND --help' tells each command's options.");
    int exitCode = kExitOk;
    RegisterCommands(app, exitCode, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "tarnwick: " << e.message << "\n";
        return kExitUsage;
    }
    return exitCode;
}

// tarnwick: C source -> CSUB blocks for the Colour Maximite 2, from the command line.
#include <CLI/CLI.hpp>
#include <iostream>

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
    RegisterConvert(app, exitCode);
    RegisterBuildCommands(app, exitCode);
    RegisterConfigCommands(app, exitCode);
    RegisterSend(app, exitCode);
    RegisterPorts(app, exitCode);
    RegisterWhere(app, exitCode);
    RegisterTerm(app, exitCode);
    RegisterWatch(app, exitCode);
#ifdef TARNWICK_WITH_EMULATOR
    RegisterRun(app, exitCode);
#endif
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

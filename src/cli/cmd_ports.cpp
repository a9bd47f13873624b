// tarnwick ports: the serial devices of this computer, with their COMn and stable names.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/cli_support.h"
#include "serial/serial_port.h"

namespace tarnwick::cli {

void RegisterPorts(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("ports", "List the serial devices present (for send --port)");
    cmd->callback([&exitCode] {
        const auto ports = platform::ListSerialPorts();
        if (ports.empty()) std::printf("No serial devices found.\n");
        for (const auto& p : ports) {
            std::string line = p.device;
            if (!p.alias.empty()) line += "  (" + p.alias + ")";
            if (!p.byId.empty()) line += "  " + p.byId;
            std::printf("%s\n", line.c_str());
        }
        exitCode = kExitOk;
    });
}

}  // namespace tarnwick::cli

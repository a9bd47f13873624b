// tarnwick ports: the serial devices of this computer, with their USB ids and product
// names, and which of them look like a board.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "console/usb_boards.h"
#include "serial/serial_port.h"

namespace tarnwick::cli {

void RegisterPorts(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("ports", "List the serial devices present, and which look like a board");
    cmd->callback([&exitCode] {
        const auto ports = platform::ListSerialPorts();
        if (ports.empty()) std::printf("No serial devices found.\n");
        for (const auto& p : ports) {
            std::printf("%s\n", DescribeDevice(p).c_str());
            if (!p.byId.empty()) std::printf("    %s\n", p.byId.c_str());
        }
        exitCode = kExitOk;
    });
}

}  // namespace tarnwick::cli

// tarnwick ports [--json]: the serial devices of this computer, with their USB ids, product
// names and serial numbers, and which of them look like a board.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "console/devices_json.h"
#include "console/usb_boards.h"
#include "serial/serial_port.h"

namespace tarnwick::cli {

void RegisterPorts(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("ports", "List the serial devices present, and which look like a board");
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json,
                  "Print one JSON document: ports (device, alias, byId, usbIds, product, manufacturer, interface, "
                  "serialNumber, looksLike)");
    cmd->callback([json, &exitCode] {
        const auto ports = platform::ListSerialPorts();
        exitCode = kExitOk;
        if (*json) {
            std::fputs(DevicesJson(ports).c_str(), stdout);
            return;
        }
        if (ports.empty()) std::printf("No serial devices found.\n");
        for (const auto& p : ports) {
            std::printf("%s\n", DescribeDevice(p).c_str());
            if (!p.byId.empty()) std::printf("    %s\n", p.byId.c_str());
        }
    });
}

}  // namespace tarnwick::cli

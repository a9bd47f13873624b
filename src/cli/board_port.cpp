/*
 * Connects the port choice in the console code to the command line: it supplies the system's port
 * lookups, prints the resulting message and turns the outcome into a port or an exit code.
 */
#include "cli/board_port.h"

#include <iostream>

#include "cli/cli_support.h"
#include "serial/serial_port.h"
#include "settings/settings.h"

namespace tarnwick::cli {

PortChoice ChooseBoardPort(const std::string& given, const std::string& saved) {
    const BoardPortChoice choice = tarnwick::ChooseBoardPort(given, saved, kDefaultComPort, SystemPortLookup());
    // Printed before the outcome is looked at, because a successful choice can carry a message
    // too, such as the board found on USB.
    if (!choice.message.empty()) std::cerr << "tarnwick: " << choice.message << "\n";
    switch (choice.outcome) {
        case BoardPortChoice::Outcome::NoBoard: return {"", kExitError};
        case BoardPortChoice::Outcome::SeveralBoards:
        case BoardPortChoice::Outcome::SeveralSerialNumbers: return {"", kExitUsage};
        // A port was chosen; exitCode keeps its default of 0.
        default: return {choice.port};
    }
}

void AddPortOption(CLI::App* cmd, std::string& port) {
    cmd->add_option("--port", port,
                    "Serial port: COMn (= /dev/ttyS<n-1>), a device path, or the board's USB serial number or its "
                    "start, which finds the board under whatever name it has now (default: saved; when that is COM3 "
                    "and not here, the one board found on USB)");
}

PortLookup SystemPortLookup() {
    return {.present = platform::SerialPortPresent,
            .deviceName = platform::SerialDeviceName,
            .list = platform::ListSerialPorts};
}

}  // namespace tarnwick::cli

#include "cli/board_port.h"

#include <iostream>

#include "cli/cli_support.h"
#include "serial/serial_port.h"
#include "settings/settings.h"

namespace tarnwick::cli {

PortChoice ChooseBoardPort(const std::string& given, const std::string& saved) {
    const BoardPortChoice choice = tarnwick::ChooseBoardPort(given, saved, kDefaultComPort, SystemPortLookup());
    if (!choice.message.empty()) std::cerr << "tarnwick: " << choice.message << "\n";
    switch (choice.outcome) {
        case BoardPortChoice::Outcome::NoBoard: return {"", kExitError};
        case BoardPortChoice::Outcome::SeveralBoards: return {"", kExitUsage};
        default: return {choice.port};
    }
}

PortLookup SystemPortLookup() {
    return {.present = platform::SerialPortPresent,
            .deviceName = platform::SerialDeviceName,
            .list = platform::ListSerialPorts};
}

}  // namespace tarnwick::cli

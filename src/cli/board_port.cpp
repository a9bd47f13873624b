#include "cli/board_port.h"

#include <iostream>

#include "app/settings.h"
#include "board/usb_boards.h"
#include "cli/cli_support.h"
#include "serial/serial_port.h"

namespace tarnwick::cli {

PortChoice ChooseBoardPort(const std::string& given, const std::string& saved) {
    if (!given.empty()) return {given};
    if (saved != kDefaultComPort || platform::SerialPortPresent(saved)) return {saved};

    const std::string why = "no port given, and the default " + saved + " (" + platform::SerialDeviceName(saved) + ")";
    const auto boards = BoardCandidates(platform::ListSerialPorts());
    if (boards.size() == 1) {
        std::cerr << "tarnwick: " << why << " is not on this computer; using " << DescribeDevice(boards[0]) << "\n";
        return {boards[0].device};
    }
    if (boards.empty()) {
        std::cerr << "tarnwick: " << why
                  << " is not on this computer, and no serial device looks like a board ('tarnwick ports' lists them): "
                     "connect the board, or give its port with --port\n";
        return {"", kExitError};
    }
    std::cerr << "tarnwick: " << why << " is not on this computer, and " << boards.size()
              << " serial devices look like a board:\n";
    for (const auto& board : boards) std::cerr << "  " << DescribeDevice(board) << "\n";
    std::cerr << "give the one to use with --port\n";
    return {"", kExitUsage};
}

}  // namespace tarnwick::cli

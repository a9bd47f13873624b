#pragma once
#include <CLI/CLI.hpp>

#include <string>

#include "console/port_choice.h"

namespace tarnwick::cli {

// The port a board command talks to.
struct PortChoice {
    std::string port;  // "" when none could be chosen (the reason is printed)
    int exitCode = 0;  // the command's exit code when `port` is empty
};

// `given` (--port: a port, or a USB serial number or the start of one) when there is one; else `saved`, the saved port,
// unless that is the built-in default and not on this computer (COM3, /dev/ttyS2 on Linux): then the one serial device
// that looks like a board, named on stderr. Several such devices, or none, are reported on stderr with what to do, and
// no port is chosen.
PortChoice ChooseBoardPort(const std::string& given, const std::string& saved);

// --port of the commands that talk to the board.
void AddPortOption(CLI::App* cmd, std::string& port);

// What this computer tells about its serial ports (platform::SerialPortPresent, ...).
PortLookup SystemPortLookup();

}  // namespace tarnwick::cli

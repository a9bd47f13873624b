#pragma once
#include <functional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace tarnwick {

// What the system tells about its serial ports, injected so that the choice can be
// tried on any set of devices (platform::SerialPortPresent, SerialDeviceName and
// ListSerialPorts in the program).
struct PortLookup {
    std::function<bool(const std::string& port)> present;
    std::function<std::string(const std::string& port)> deviceName;  // "COM3" -> "/dev/ttyS2"
    std::function<std::vector<SerialDeviceInfo>()> list;
};

struct BoardPortChoice {
    enum class Outcome {
        Given,                 // --port
        Saved,                 // the saved port
        SerialNumber,          // the device whose USB serial number --port (or the saved port) gives
        SeveralSerialNumbers,  // the text given starts the serial numbers of several devices
        FoundBoard,            // the one serial device that looks like a board
        NoBoard,               // none does
        SeveralBoards,         // more than one does: the user picks
    };
    Outcome outcome = Outcome::Given;
    std::string port;     // "" for NoBoard, SeveralBoards and SeveralSerialNumbers
    std::string message;  // what to tell the user (lines without the program's name), or ""
};

// `given` (--port) when there is one; else `saved`, unless that is `builtInDefault` and
// not on this computer (a saved COM3 on Linux is /dev/ttyS2, never the board's USB
// cable): then the serial devices are looked at, and only one that looks like a board
// is taken. A given or saved name that is no port here is tried as a USB serial number,
// or the start of one (MatchSerialNumber); a port of that name wins, and a name that
// matches nothing is kept, for opening it to tell why not. The devices are listed only
// when a name is not there.
BoardPortChoice ChooseBoardPort(const std::string& given, const std::string& saved, const std::string& builtInDefault,
                                const PortLookup& lookup);

}  // namespace tarnwick

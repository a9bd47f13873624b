#pragma once
#include <optional>
#include <string>

#include "console/port_choice.h"
#include "serial/serial_port.h"

namespace tarnwick {

// The board a console was connected to, as the system showed it while it was there: a
// board that resets (the PicoMite after most OPTION commands and after a fault) leaves
// and comes back, and only that board is to be taken again.
struct BoardSeen {
    std::string port;                        // the name it was opened under (--port, saved, found)
    std::optional<SerialDeviceInfo> device;  // its entry in the device listing; none for a pty or a port not listed
};

// What `lookup` shows of `port` now, while its board is connected.
BoardSeen SeeBoard(const std::string& port, const PortLookup& lookup);

// The port under which the board of `was` is back, or "" while it is not. Only the
// port's name tells boards apart here: a USB device that was listed must come back
// listed with the same USB ids (another kind of device that got the name is not the
// board), but two boards of one kind cannot be told apart, so a second PicoMite
// plugged into the same socket is taken. A unique id of the device, where the listing
// has one, belongs here: it would find the board under whichever name it comes back.
std::string SameBoardPort(const BoardSeen& was, const PortLookup& now);

}  // namespace tarnwick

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

// The port under which the board of `was` is back, or "" while it is not. A USB device
// with a serial number (a PicoMite's is its chip's id) is that board wherever it comes
// back: under its old name, or under the name its by-id link (which udev makes of the
// serial number) now leads to, and a device of another serial number under its old name
// is not it. Without a serial number only the name tells boards apart: a USB device must
// come back with the same USB ids, but a second board of one kind plugged into the same
// socket is taken. The listing is read only when one of those names is there.
std::string SameBoardPort(const BoardSeen& was, const PortLookup& now);

}  // namespace tarnwick

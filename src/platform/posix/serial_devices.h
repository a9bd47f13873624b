#pragma once
#include <string>
#include <vector>

#include "serial/serial_port.h"

// The serial devices of a Linux system, read from sysfs. The folders are parameters so
// that a test can give a tree of its own making.
namespace tarnwick::posix {

struct DeviceFolders {
    std::string sysClassTty = "/sys/class/tty";  // one entry per tty; "device" inside when hardware is behind it
    std::string dev = "/dev";                    // where the device nodes are
    std::string byId = "/dev/serial/by-id";      // stable names, links to the nodes
};

// The ttys with hardware behind them, sorted by device name: legacy ttyS ports only with a
// UART, USB ones with what their USB device and interface say of themselves.
std::vector<SerialDeviceInfo> ListSerialDevices(const DeviceFolders& folders);

// Whether a legacy ttyS device has a UART behind it (the node is there either way).
bool LegacyPortHasUart(const std::string& device);

}  // namespace tarnwick::posix

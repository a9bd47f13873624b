#pragma once
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace tarnwick {

// What a serial device looks like from its USB ids.
enum class BoardKind {
    None,            // no USB ids we know (a legacy port, a modem, another gadget)
    PicoMiteRp2040,  // USB 2E8A:000A, the console of a PicoMite on an RP2040
    PicoMiteRp2350,  // USB 2E8A:0009, the console of a PicoMite on an RP2350
    SerialBridge,    // a USB-to-serial bridge of the kinds CMM2 boards carry
};

BoardKind ClassifyBoard(const SerialDeviceInfo& device);
// "PicoMite (RP2040)", ...; "" for None.
std::string BoardKindText(BoardKind kind);
// "2E8A:000A", or "" for a device without USB ids.
std::string UsbIdText(const SerialDeviceInfo& device);
// One line about a device for lists: path (and alias), ids, product, what it looks like.
std::string DescribeDevice(const SerialDeviceInfo& device);

// The device `port` names among `devices`: by its device name, its alias (COM1) or its
// stable name; nullptr when none (a pty, a port that is gone).
const SerialDeviceInfo* FindDevice(const std::string& port, const std::vector<SerialDeviceInfo>& devices);

// The devices that look like a board, in the order given.
std::vector<SerialDeviceInfo> BoardCandidates(const std::vector<SerialDeviceInfo>& devices);

}  // namespace tarnwick

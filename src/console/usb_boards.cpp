/*
 * Judges serial devices by their USB vendor and product ids and puts the result into words.
 * ClassifyBoard and DescribeDevice both look the ids up through Find, so a row added to its table
 * also changes which devices BoardCandidates keeps. FindDevice stands apart: it matches names, not
 * ids.
 */
#include "console/usb_boards.h"

#include <cstdio>

namespace tarnwick {

namespace {

struct KnownId {
    std::uint16_t vendor, product;
    BoardKind kind;
    const char* chip;  // the bridge's chip, for the description
};

// The PicoMite's firmware keeps the Pico SDK's ids for its console; CMM2 boards put the
// console behind one of a few bridge chips.
constexpr KnownId kKnownIds[] = {
    {0x2E8A, 0x000A, BoardKind::PicoMiteRp2040, ""},     {0x2E8A, 0x0009, BoardKind::PicoMiteRp2350, ""},
    {0x10C4, 0xEA60, BoardKind::SerialBridge, "CP210x"}, {0x1A86, 0x7523, BoardKind::SerialBridge, "CH340"},
    {0x0403, 0x6001, BoardKind::SerialBridge, "FT232R"}, {0x04D8, 0x00DD, BoardKind::SerialBridge, "MCP2221"},
};

// Both ids must match, as one vendor can have several products. The result points into the
// constant table and stays valid after the call.
const KnownId* Find(const SerialDeviceInfo& device) {
    if (!device.usb) return nullptr;
    for (const KnownId& id : kKnownIds)
        if (id.vendor == device.vendorId && id.product == device.productId) return &id;
    return nullptr;
}

}  // namespace

BoardKind ClassifyBoard(const SerialDeviceInfo& device) {
    const KnownId* id = Find(device);
    return id ? id->kind : BoardKind::None;
}

std::string BoardKindText(BoardKind kind) {
    switch (kind) {
        case BoardKind::PicoMiteRp2040: return "PicoMite (RP2040)";
        case BoardKind::PicoMiteRp2350: return "PicoMite (RP2350)";
        case BoardKind::SerialBridge: return "USB-serial bridge, as on a CMM2";
        case BoardKind::None: break;
    }
    return "";
}

std::string UsbIdText(const SerialDeviceInfo& device) {
    if (!device.usb) return "";
    // Four digits, a colon, four digits and the terminator take 10 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", device.vendorId, device.productId);
    return text;
}

// Empty fields are left out: a device with only a name and ids reads "/dev/ttyACM0  USB 2E8A:000A
// PicoMite (RP2040)".
std::string DescribeDevice(const SerialDeviceInfo& device) {
    std::string line = device.device;
    if (!device.alias.empty()) line += " (" + device.alias + ")";
    if (device.usb) {
        line += "  USB " + UsbIdText(device);
        if (!device.product.empty()) line += " \"" + device.product + "\"";
        if (!device.interfaceName.empty()) line += " interface \"" + device.interfaceName + "\"";
        if (!device.serialNumber.empty()) line += " serial " + device.serialNumber;
    }
    const KnownId* id = Find(device);
    if (!id) {
        line += "  not a board";
    } else if (id->kind == BoardKind::SerialBridge) {
        // The ids tell the bridge chip, not what is wired behind it, hence the question mark.
        line += std::string("  ") + id->chip + " USB-serial bridge: a CMM2?";
    } else {
        line += "  " + BoardKindText(id->kind);
    }
    return line;
}

// The result points into `devices`, so it lasts only while that vector is kept unchanged. An empty
// alias or stable name is not compared, or an empty `port` would match it.
const SerialDeviceInfo* FindDevice(const std::string& port, const std::vector<SerialDeviceInfo>& devices) {
    for (const SerialDeviceInfo& device : devices)
        if (port == device.device || (!device.alias.empty() && port == device.alias) ||
            (!device.byId.empty() && port == device.byId))
            return &device;
    return nullptr;
}

std::vector<SerialDeviceInfo> BoardCandidates(const std::vector<SerialDeviceInfo>& devices) {
    std::vector<SerialDeviceInfo> boards;
    for (const SerialDeviceInfo& device : devices)
        if (ClassifyBoard(device) != BoardKind::None) boards.push_back(device);
    return boards;
}

}  // namespace tarnwick

// Which port, if any, is the board a console lost, once devices come and go: what the
// system showed while it was connected against what it shows now.
#include "console/same_board.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

SerialDeviceInfo Usb(const char* device, std::uint16_t vendor, std::uint16_t product, const char* byId = "",
                     const char* serialNumber = "") {
    SerialDeviceInfo info;
    info.device = device;
    info.byId = byId;
    info.serialNumber = serialNumber;
    info.usb = true;
    info.vendorId = vendor;
    info.productId = product;
    return info;
}

const char* const kPicoById = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6614103E7452D2F-if00";
const SerialDeviceInfo kPico = Usb("/dev/ttyACM0", 0x2E8A, 0x000A, kPicoById);
const SerialDeviceInfo kPicoOnAcm1 = Usb("/dev/ttyACM1", 0x2E8A, 0x000A);
const SerialDeviceInfo kPico2 = Usb("/dev/ttyACM0", 0x2E8A, 0x0009);  // an RP2350 PicoMite
const SerialDeviceInfo kModem = Usb("/dev/ttyACM0", 0x1199, 0x9071);
// PicoMites with their serial numbers, and udev's by-id links made of them.
const char* const kBoardAById = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6614103E7452D2F-if00";
const SerialDeviceInfo kBoardA = Usb("/dev/ttyACM0", 0x2E8A, 0x000A, kBoardAById, "E6614103E7452D2F");
const SerialDeviceInfo kBoardAOnAcm1 = Usb("/dev/ttyACM1", 0x2E8A, 0x000A, kBoardAById, "E6614103E7452D2F");
const SerialDeviceInfo kBoardB =
    Usb("/dev/ttyACM0", 0x2E8A, 0x000A, "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E66138935F4B2A22-if00",
        "E66138935F4B2A22");
const SerialDeviceInfo kLegacy = [] {
    SerialDeviceInfo info;
    info.device = "/dev/ttyS0";
    info.alias = "COM1";
    return info;
}();

// A system with the given devices listed and the given names there to be opened.
struct System {
    std::vector<SerialDeviceInfo> listed;
    std::vector<std::string> present;
    int listings = 0;
    PortLookup Lookup() {
        return {.present =
                    [this](const std::string& port) {
                        for (const auto& p : present)
                            if (p == port) return true;
                        return false;
                    },
                .deviceName = [](const std::string& port) { return port == "COM1" ? "/dev/ttyS0" : port; },
                .list =
                    [this] {
                        ++listings;
                        return listed;
                    }};
    }
};

TEST(SameBoard, TheLostBoardIsTakenBackByItsSerialNumberElseByItsNameAndKind) {
    const struct {
        const char* label;
        std::string port;  // as opened
        System then, now;
        std::string back;        // the port to open now, "" while the board is not back
        bool listsWhileWaiting;  // whether the look reads the device listing
    } cases[] = {
        // A pty or a port the listing does not show has only its name.
        {"pty back", "/tmp/rig/tool", {{}, {"/tmp/rig/tool"}}, {{}, {"/tmp/rig/tool"}}, "/tmp/rig/tool", false},
        {"pty still away", "/tmp/rig/tool", {{}, {"/tmp/rig/tool"}}, {{}, {}}, "", false},
        // A legacy UART under its COM name: the listing (which opens every legacy port)
        // is not read on each look.
        {"legacy port", "COM1", {{kLegacy}, {"COM1"}}, {{kLegacy}, {"COM1"}}, "COM1", false},
        // A PicoMite after a reset: the same name with the same USB ids.
        {"PicoMite back",
         "/dev/ttyACM0",
         {{kPico}, {"/dev/ttyACM0"}},
         {{kPico}, {"/dev/ttyACM0"}},
         "/dev/ttyACM0",
         true},
        // Opened by its by-id link, which the listing names beside the node.
        {"by-id link", kPicoById, {{kPico}, {kPicoById}}, {{kPico}, {kPicoById}}, kPicoById, true},
        // The node is there before the system has read the device's ids: not yet.
        {"node before ids", "/dev/ttyACM0", {{kPico}, {"/dev/ttyACM0"}}, {{}, {"/dev/ttyACM0"}}, "", true},
        // Another kind of device got the name: not the board.
        {"modem on its name", "/dev/ttyACM0", {{kPico}, {"/dev/ttyACM0"}}, {{kModem}, {"/dev/ttyACM0"}}, "", true},
        {"other PicoMite kind", "/dev/ttyACM0", {{kPico}, {"/dev/ttyACM0"}}, {{kPico2}, {"/dev/ttyACM0"}}, "", true},
        // The same kind under another name may be another board: without a unique id it
        // is not followed.
        {"same kind elsewhere",
         "/dev/ttyACM0",
         {{kPico}, {"/dev/ttyACM0"}},
         {{kPicoOnAcm1}, {"/dev/ttyACM1"}},
         "",
         false},
        // With a serial number: the board under another name, found by its by-id link; a
        // board of the same kind but another serial number on its old name is not it.
        {"serial number, another name",
         "/dev/ttyACM0",
         {{kBoardA}, {"/dev/ttyACM0", kBoardAById}},
         {{kBoardAOnAcm1}, {"/dev/ttyACM1", kBoardAById}},
         "/dev/ttyACM1",
         true},
        {"serial number, same name",
         "/dev/ttyACM0",
         {{kBoardA}, {"/dev/ttyACM0", kBoardAById}},
         {{kBoardA}, {"/dev/ttyACM0", kBoardAById}},
         "/dev/ttyACM0",
         true},
        {"another board on its name",
         "/dev/ttyACM0",
         {{kBoardA}, {"/dev/ttyACM0", kBoardAById}},
         {{kBoardB}, {"/dev/ttyACM0", kBoardB.byId}},
         "",
         true},
        {"serial number, still away", "/dev/ttyACM0", {{kBoardA}, {"/dev/ttyACM0", kBoardAById}}, {{}, {}}, "", false},
    };
    for (auto c : cases) {
        const BoardSeen seen = SeeBoard(c.port, c.then.Lookup());
        EXPECT_EQ(SameBoardPort(seen, c.now.Lookup()), c.back) << c.label;
        EXPECT_EQ(c.now.listings > 0, c.listsWhileWaiting) << c.label;
    }
}

}  // namespace
}  // namespace tarnwick

// Which port a board command talks to when none is given: the saved one, or the one
// board among the serial devices when the saved port is the built-in default that this
// computer does not have.
#include "console/port_choice.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

SerialDeviceInfo Usb(const char* device, std::uint16_t vendor, std::uint16_t product) {
    SerialDeviceInfo info;
    info.device = device;
    info.usb = true;
    info.vendorId = vendor;
    info.productId = product;
    return info;
}

const SerialDeviceInfo kPico = Usb("/dev/ttyACM0", 0x2E8A, 0x000A);
const SerialDeviceInfo kCh340 = Usb("/dev/ttyUSB0", 0x1A86, 0x7523);
const SerialDeviceInfo kModem = Usb("/dev/ttyACM1", 0x1199, 0x9071);  // a mobile modem: not a board
const SerialDeviceInfo kLegacy = [] {
    SerialDeviceInfo info;
    info.device = "/dev/ttyS0";
    info.alias = "COM1";
    return info;
}();

TEST(BoardPortChoice, TakesTheGivenTheSavedOrTheOneBoardFound) {
    using Outcome = BoardPortChoice::Outcome;
    const struct {
        const char* label;
        std::string given, saved;
        bool savedPresent;
        std::vector<SerialDeviceInfo> devices;
        Outcome outcome;
        std::string port;
        std::vector<std::string> messageHas;  // fragments of the message ("" alone: no message)
        bool listed;                          // whether the devices had to be looked at
    } cases[] = {
        // --port wins over everything, even a default that is missing.
        {"given", "/dev/ttyUSB3", "COM3", false, {kPico}, Outcome::Given, "/dev/ttyUSB3", {""}, false},
        // A port the user saved is used as it is, there or not (opening it tells).
        {"saved own port", "", "/dev/ttyACM5", false, {kPico}, Outcome::Saved, "/dev/ttyACM5", {""}, false},
        // The default is used where this computer has it (a Windows machine with a COM3).
        {"default present", "", "COM3", true, {kPico}, Outcome::Saved, "COM3", {""}, false},
        // The default missing and one board: it is taken, and said which.
        {"one PicoMite",
         "",
         "COM3",
         false,
         {kLegacy, kPico, kModem},
         Outcome::FoundBoard,
         "/dev/ttyACM0",
         {"default COM3 (/dev/ttyS2) is not on this computer; using /dev/ttyACM0", "PicoMite (RP2040)"},
         true},
        // A CMM2's bridge counts as a board too.
        {"one bridge", "", "COM3", false, {kCh340}, Outcome::FoundBoard, "/dev/ttyUSB0", {"CH340"}, true},
        // No board: said so, with how to give a port.
        {"no board",
         "",
         "COM3",
         false,
         {kLegacy, kModem},
         Outcome::NoBoard,
         "",
         {"no serial device looks like a board", "--port"},
         true},
        {"no devices at all", "", "COM3", false, {}, Outcome::NoBoard, "", {"connect the board"}, true},
        // Two boards: both listed, none guessed.
        {"two boards",
         "",
         "COM3",
         false,
         {kPico, kCh340},
         Outcome::SeveralBoards,
         "",
         {"2 serial devices look like a board:\n  /dev/ttyACM0", "\n  /dev/ttyUSB0", "give the one to use with --port"},
         true},
    };
    for (const auto& c : cases) {
        bool listed = false;
        const PortLookup lookup{
            .present = [&](const std::string&) { return c.savedPresent; },
            .deviceName = [](const std::string& port) { return port == "COM3" ? std::string("/dev/ttyS2") : port; },
            .list =
                [&] {
                    listed = true;
                    return c.devices;
                },
        };
        const BoardPortChoice choice = ChooseBoardPort(c.given, c.saved, "COM3", lookup);
        EXPECT_EQ(choice.outcome, c.outcome) << c.label;
        EXPECT_EQ(choice.port, c.port) << c.label;
        EXPECT_EQ(listed, c.listed) << c.label;
        for (const std::string& fragment : c.messageHas) {
            if (fragment.empty())
                EXPECT_EQ(choice.message, "") << c.label;
            else
                EXPECT_NE(choice.message.find(fragment), std::string::npos) << c.label << ": " << choice.message;
        }
    }
}

}  // namespace
}  // namespace tarnwick

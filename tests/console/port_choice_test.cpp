// Which port a board command talks to when none is given: the saved one, or the one
// board among the serial devices when the saved port is the built-in default that this
// computer does not have.
#include "console/port_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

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
SerialDeviceInfo WithSerial(SerialDeviceInfo info, const char* device, const char* serialNumber) {
    info.device = device;
    info.serialNumber = serialNumber;
    return info;
}
// Two PicoMites, their serial numbers alike in the first four digits.
const SerialDeviceInfo kPicoA = WithSerial(kPico, "/dev/ttyACM2", "E6614C311B4A8E2B");
const SerialDeviceInfo kPicoB = WithSerial(kPico, "/dev/ttyACM3", "E6614864D3417F2C");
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
        std::vector<std::string> present;  // the port names this computer has
        std::vector<SerialDeviceInfo> devices;
        Outcome outcome;
        std::string port;
        std::vector<std::string> messageHas;  // fragments of the message ("" alone: no message)
        bool listed;                          // whether the devices had to be looked at
    } cases[] = {
        // --port wins over everything, even a default that is missing.
        {"given", "/dev/ttyUSB3", "COM3", {"/dev/ttyUSB3"}, {kPico}, Outcome::Given, "/dev/ttyUSB3", {""}, false},
        // A port the user saved is used as it is, there or not (opening it tells).
        {"saved own port", "", "/dev/ttyACM5", {"/dev/ttyACM5"}, {kPico}, Outcome::Saved, "/dev/ttyACM5", {""}, false},
        {"saved port gone", "", "/dev/ttyACM5", {}, {kPico}, Outcome::Saved, "/dev/ttyACM5", {""}, true},
        // The default is used where this computer has it (a Windows machine with a COM3).
        {"default present", "", "COM3", {"COM3"}, {kPico}, Outcome::Saved, "COM3", {""}, false},
        // A serial number, whole or its start, finds the board under the name it has now.
        {"whole serial number",
         "E6614864D3417F2C",
         "COM3",
         {},
         {kPicoA, kPicoB},
         Outcome::SerialNumber,
         "/dev/ttyACM3",
         {"using /dev/ttyACM3, the USB device with serial number E6614864D3417F2C"},
         true},
        {"start of one, in small letters",
         "e6614c",
         "COM3",
         {},
         {kPicoA, kPicoB},
         Outcome::SerialNumber,
         "/dev/ttyACM2",
         {"/dev/ttyACM2"},
         true},
        {"saved serial number",
         "",
         "E6614C3",
         {},
         {kPicoA, kPicoB},
         Outcome::SerialNumber,
         "/dev/ttyACM2",
         {"E6614C311B4A8E2B"},
         true},
        // The start of both: refused, both named, none guessed.
        {"ambiguous start",
         "E661",
         "COM3",
         {},
         {kLegacy, kPicoA, kPicoB},
         Outcome::SeveralSerialNumbers,
         "",
         {"\"E661\" is no port here, and it starts the serial numbers of 2 USB devices:\n  /dev/ttyACM2",
          "serial E6614C311B4A8E2B", "\n  /dev/ttyACM3", "give more of the serial number"},
         true},
        // A port of that name is there: it wins, and the devices are not looked at.
        {"port name wins", "E661", "COM3", {"E661"}, {kPicoA, kPicoB}, Outcome::Given, "E661", {""}, false},
        // Neither a port nor a serial number: kept, for opening it to say why not.
        {"no such serial number", "F00D", "COM3", {}, {kPicoA, kPicoB}, Outcome::Given, "F00D", {""}, true},
        // The default missing and one board: it is taken, and said which.
        {"one PicoMite",
         "",
         "COM3",
         {},
         {kLegacy, kPico, kModem},
         Outcome::FoundBoard,
         "/dev/ttyACM0",
         {"default COM3 (/dev/ttyS2) is not on this computer; using /dev/ttyACM0", "PicoMite (RP2040)"},
         true},
        // A CMM2's bridge counts as a board too.
        {"one bridge", "", "COM3", {}, {kCh340}, Outcome::FoundBoard, "/dev/ttyUSB0", {"CH340"}, true},
        // No board: said so, with how to give a port.
        {"no board",
         "",
         "COM3",
         {},
         {kLegacy, kModem},
         Outcome::NoBoard,
         "",
         {"no serial device looks like a board", "--port"},
         true},
        {"no devices at all", "", "COM3", {}, {}, Outcome::NoBoard, "", {"connect the board"}, true},
        // Two boards: both listed, none guessed.
        {"two boards",
         "",
         "COM3",
         {},
         {kPico, kCh340},
         Outcome::SeveralBoards,
         "",
         {"2 serial devices look like a board:\n  /dev/ttyACM0", "\n  /dev/ttyUSB0", "give the one to use with --port"},
         true},
    };
    for (const auto& c : cases) {
        bool listed = false;
        const PortLookup lookup{
            .present =
                [&](const std::string& port) {
                    return std::find(c.present.begin(), c.present.end(), port) != c.present.end();
                },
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

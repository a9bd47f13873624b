// A board found by its USB serial number, whole or the start of it.
#include "console/serial_number_choice.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

SerialDeviceInfo Device(const char* device, const char* serialNumber) {
    SerialDeviceInfo info;
    info.device = device;
    info.usb = true;
    info.serialNumber = serialNumber;
    return info;
}

TEST(SerialNumberChoice, FindsOneDeviceOrSaysWhyNot) {
    using Kind = SerialNumberMatch::Kind;
    const std::vector<SerialDeviceInfo> devices = {
        Device("/dev/ttyACM0", "E6614C311B4A8E2B"),
        Device("/dev/ttyACM1", "E6614864D3417F2C"),
        Device("/dev/ttyUSB0", "0001"),  // cheap bridges share one serial number
        Device("/dev/ttyUSB1", "0001"),
        Device("/dev/ttyUSB2", "00012"),
        Device("/dev/ttyUSB3", ""),  // a bridge without one
        Device("/dev/ttyACM9", "AB"),
        Device("/dev/ttyACM8", "ABC"),
    };
    const struct {
        const char* text;
        Kind kind;
        std::vector<std::string> found;  // the device, or the candidates
    } cases[] = {
        {"E6614C311B4A8E2B", Kind::One, {"/dev/ttyACM0"}},
        {"e6614c311b4a8e2b", Kind::One, {"/dev/ttyACM0"}},
        {"E66148", Kind::One, {"/dev/ttyACM1"}},
        {"E661", Kind::Several, {"/dev/ttyACM0", "/dev/ttyACM1"}},
        // A whole serial number wins over a longer one it starts...
        {"AB", Kind::One, {"/dev/ttyACM9"}},
        // ...but two devices of that number are not told apart by it.
        {"0001", Kind::Several, {"/dev/ttyUSB0", "/dev/ttyUSB1"}},
        {"00012", Kind::One, {"/dev/ttyUSB2"}},
        {"E6614C311B4A8E2B0", Kind::None, {}},
        {"F00D", Kind::None, {}},
        // Nothing typed matches nothing, not the device without a serial number.
        {"", Kind::None, {}},
    };
    for (const auto& c : cases) {
        const SerialNumberMatch match = MatchSerialNumber(c.text, devices);
        EXPECT_EQ(match.kind, c.kind) << c.text;
        std::vector<std::string> found;
        if (match.kind == Kind::One) found.push_back(match.device.device);
        for (const SerialDeviceInfo& d : match.candidates) found.push_back(d.device);
        EXPECT_EQ(found, c.found) << c.text;
    }
}

}  // namespace
}  // namespace tarnwick

// Finding the board: the serial devices of a sysfs tree made here, laid out as Linux lays
// out its ACM devices, USB-serial bridges and legacy ports, and what their ids say.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/usb_boards.h"
#include "platform/posix/serial_devices.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A device of the fake tree.
struct FakeTty {
    std::string name;      // tty name: ttyACM0
    std::string layout;    // "acm": the tty's device is the USB interface; "bridge": a port below it;
                           // "legacy": a platform serial port; "none": no device (a virtual terminal)
    std::string vid, pid;  // USB ids as sysfs writes them ("2e8a")
    std::string product, interfaceName;
    bool node = true;      // the /dev node exists
    std::string serial{};  // the USB device's serial number, "" for none
};

// Builds sys/class/tty/<name>/device -> ../../../devices/... with the attributes where
// Linux keeps them: ids and strings in the USB device's folder, "interface" in the
// interface's folder.
void MakeTree(const fs::path& root, const std::vector<FakeTty>& ttys) {
    const fs::path classTty = root / "sys/class/tty", dev = root / "dev";
    fs::create_directories(classTty);
    fs::create_directories(dev);
    int bus = 1;
    for (const FakeTty& t : ttys) {
        const fs::path entry = classTty / t.name;
        fs::create_directories(entry);
        if (t.node) test::WriteFile(dev / t.name, "");
        if (t.layout == "none") continue;
        fs::path device;
        if (t.layout == "legacy") {
            device = root / "sys/devices/platform/serial8250" / t.name;
            fs::create_directories(device);
        } else {
            const fs::path usbDevice = root / "sys/devices/pci0000:00/usb1" / ("1-" + std::to_string(bus++));
            const fs::path interface = usbDevice / (usbDevice.filename().string() + ":1.0");
            fs::create_directories(interface);
            test::WriteFile(usbDevice / "idVendor", t.vid + "\n");
            test::WriteFile(usbDevice / "idProduct", t.pid + "\n");
            if (!t.product.empty()) test::WriteFile(usbDevice / "product", t.product + "\n");
            if (!t.serial.empty()) test::WriteFile(usbDevice / "serial", t.serial + "\n");
            test::WriteFile(interface / "bInterfaceNumber", "00\n");
            if (!t.interfaceName.empty()) test::WriteFile(interface / "interface", t.interfaceName + "\n");
            device = interface;
            if (t.layout == "bridge") {
                device = interface / t.name;
                fs::create_directories(device);
            }
        }
        fs::create_directory_symlink(fs::relative(device, entry), entry / "device");
    }
}

TEST(UsbSerialDevices, ReadsIdsAndStringsAndTellsTheBoards) {
    test::TempFolder root("sysfs");
    MakeTree(root.Path(),
             {
                 // A PicoMite on an RP2040: the Pico SDK's ids, product and interface strings.
                 {"ttyACM0", "acm", "2e8a", "000a", "Pico", "Board CDC", true, "E6614C311B4A8E2B"},
                 // On an RP2350.
                 {"ttyACM1", "acm", "2e8a", "0009", "Pico", "Board CDC"},
                 // A CMM2 behind a CP2102: the tty sits one folder below the interface.
                 {"ttyUSB0", "bridge", "10c4", "ea60", "CP2102 USB to UART Bridge Controller", "", true, "0001"},
                 // The other bridges CMM2 boards carry.
                 {"ttyUSB1", "bridge", "1a86", "7523", "USB Serial", ""},
                 {"ttyUSB2", "bridge", "0403", "6001", "FT232R USB UART", ""},
                 {"ttyACM2", "acm", "04d8", "00dd", "MCP2221 USB-I2C/UART Combo", ""},
                 // An FTDI chip of another kind, a modem: serial devices, not boards.
                 {"ttyUSB3", "bridge", "0403", "6015", "FT231X", ""},
                 {"ttyACM3", "acm", "1199", "9071", "Modem", ""},
                 // A legacy port: its node here is a plain file, no UART answers, so it is left out.
                 {"ttyS0", "legacy", "", "", "", ""},
                 // A virtual terminal has no device folder.
                 {"tty1", "none", "", "", "", ""},
                 // A device whose node is gone (unplugged a moment ago).
                 {"ttyACM9", "acm", "2e8a", "000a", "Pico", "Board CDC", false},
             });
    const fs::path r = root.Path();
    const auto devices = posix::ListSerialDevices(
        {.sysClassTty = (r / "sys/class/tty").string(), .dev = (r / "dev").string(), .byId = (r / "by-id").string()});

    const struct {
        std::string name, ids, product, interfaceName;
        BoardKind kind;
        std::string serial = "";
    } expected[] = {
        {"ttyACM0", "2E8A:000A", "Pico", "Board CDC", BoardKind::PicoMiteRp2040, "E6614C311B4A8E2B"},
        {"ttyACM1", "2E8A:0009", "Pico", "Board CDC", BoardKind::PicoMiteRp2350},
        {"ttyACM2", "04D8:00DD", "MCP2221 USB-I2C/UART Combo", "", BoardKind::SerialBridge},
        {"ttyACM3", "1199:9071", "Modem", "", BoardKind::None},
        // The serial number of the USB device, two folders above a bridge's tty.
        {"ttyUSB0", "10C4:EA60", "CP2102 USB to UART Bridge Controller", "", BoardKind::SerialBridge, "0001"},
        {"ttyUSB1", "1A86:7523", "USB Serial", "", BoardKind::SerialBridge},
        {"ttyUSB2", "0403:6001", "FT232R USB UART", "", BoardKind::SerialBridge},
        {"ttyUSB3", "0403:6015", "FT231X", "", BoardKind::None},
    };
    ASSERT_EQ(devices.size(), std::size(expected));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const SerialDeviceInfo& d = devices[i];
        EXPECT_EQ(d.device, (r / "dev" / expected[i].name).string());
        EXPECT_TRUE(d.usb) << d.device;
        EXPECT_EQ(UsbIdText(d), expected[i].ids) << d.device;
        EXPECT_EQ(d.product, expected[i].product) << d.device;
        EXPECT_EQ(d.interfaceName, expected[i].interfaceName) << d.device;
        EXPECT_EQ(ClassifyBoard(d), expected[i].kind) << d.device;
        EXPECT_EQ(d.serialNumber, expected[i].serial) << d.device;
    }
    EXPECT_EQ(BoardCandidates(devices).size(), 6u);
}

TEST(UsbSerialDevices, DescriptionsSayWhatADeviceLooksLike) {
    SerialDeviceInfo pico;
    pico.device = "/dev/ttyACM0";
    pico.usb = true;
    pico.vendorId = 0x2E8A;
    pico.productId = 0x000A;
    pico.product = "Pico";
    pico.interfaceName = "Board CDC";
    EXPECT_EQ(DescribeDevice(pico), "/dev/ttyACM0  USB 2E8A:000A \"Pico\" interface \"Board CDC\"  PicoMite (RP2040)");
    pico.serialNumber = "E6614C311B4A8E2B";
    EXPECT_EQ(
        DescribeDevice(pico),
        "/dev/ttyACM0  USB 2E8A:000A \"Pico\" interface \"Board CDC\" serial E6614C311B4A8E2B  PicoMite (RP2040)");
    SerialDeviceInfo bridge;
    bridge.device = "/dev/ttyUSB0";
    bridge.usb = true;
    bridge.vendorId = 0x1A86;
    bridge.productId = 0x7523;
    EXPECT_EQ(DescribeDevice(bridge), "/dev/ttyUSB0  USB 1A86:7523  CH340 USB-serial bridge: a CMM2?");
    SerialDeviceInfo legacy;
    legacy.device = "/dev/ttyS0";
    legacy.alias = "COM1";
    EXPECT_EQ(DescribeDevice(legacy), "/dev/ttyS0 (COM1)  not a board");
    EXPECT_EQ(ClassifyBoard(legacy), BoardKind::None);
    // Ids without the USB flag (a system that does not tell) are no ids.
    SerialDeviceInfo unknown = pico;
    unknown.usb = false;
    EXPECT_EQ(ClassifyBoard(unknown), BoardKind::None);
}

// The port a command was given, found among the devices by any of its names.
TEST(UsbSerialDevices, APortIsFoundByAnyOfItsNames) {
    SerialDeviceInfo legacy, pico;
    legacy.device = "/dev/ttyS0";
    legacy.alias = "COM1";
    pico.device = "/dev/ttyACM0";
    pico.byId = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6614C311B4A8E2B-if00";
    const std::vector<SerialDeviceInfo> devices = {legacy, pico};
    const struct {
        std::string port;
        const char* device;  // nullptr: none
    } cases[] = {
        {"/dev/ttyS0", "/dev/ttyS0"},     {"COM1", "/dev/ttyS0"},
        {"/dev/ttyACM0", "/dev/ttyACM0"}, {pico.byId, "/dev/ttyACM0"},
        {"/tmp/pty-of-a-test", nullptr},  {"", nullptr},  // an empty alias or stable name is no name
    };
    for (const auto& c : cases) {
        const SerialDeviceInfo* found = FindDevice(c.port, devices);
        EXPECT_EQ(found ? found->device : std::string("(none)"), c.device ? c.device : "(none)") << c.port;
    }
}

}  // namespace
}  // namespace tarnwick

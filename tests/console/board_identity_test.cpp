// Which board a port leads to: what MM.DEVICE$ says, what the USB ids say, and the warning
// when that is not the board a CSUB was made for; and ports --json as a JSON parser reads it.
#include "console/board_identity.h"

#include <gtest/gtest.h>

#include "console/devices_json.h"
#include "support.h"

namespace tarnwick {
namespace {

TEST(BoardIdentity, MmDeviceNamesTheBoard) {
    const struct {
        const char* device;
        std::optional<BoardId> board;
    } cases[] = {
        {"Colour Maximite 2", BoardId::Cmm2},
        {"Colour Maximite 2 G2", BoardId::Cmm2},
        {"PicoMite", BoardId::PicoMite},
        {"PicoMiteVGA", BoardId::PicoMite},
        {"WebMite", BoardId::PicoMite},
        {"PicoMiteHDMI RP2350B", BoardId::PicoMiteRp2350},
        {"PicoMite RP2350A", BoardId::PicoMiteRp2350},
        {"WebMite RP2350A", BoardId::PicoMiteRp2350},
        {"Colour Maximite", std::nullopt},  // the first one: no CSUBs of ours
        {"Micromite Plus", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardOfDeviceName(c.device), c.board) << c.device;
}

TEST(BoardIdentity, NumbersAsPrintReadsThem) {
    EXPECT_EQ(NumberText(" 6.03"), "6.03");
    EXPECT_EQ(NumberText(" 5.0708 "), "5.0708");
    EXPECT_EQ(NumberText("Error : Syntax"), std::nullopt);
    EXPECT_EQ(NumberText("6.0.3"), std::nullopt);
    EXPECT_EQ(NumberText(" "), std::nullopt);
    EXPECT_EQ(AddressNumber(" 268436180"), 0x100002D4u);
    EXPECT_EQ(AddressNumber("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(AddressNumber("4294967296"), std::nullopt);
    EXPECT_EQ(AddressNumber("Invalid option"), std::nullopt);
    EXPECT_EQ(AddressNumber("-5"), std::nullopt);
}

SerialDeviceInfo Usb(std::uint16_t vendor, std::uint16_t product) {
    SerialDeviceInfo info;
    info.device = "/dev/ttyACM0";
    info.usb = true;
    info.vendorId = vendor;
    info.productId = product;
    return info;
}

TEST(BoardIdentity, WarnsWhenTheBoardIsAnotherFromItsWordElseFromItsIds) {
    const SerialDeviceInfo rp2040 = Usb(0x2E8A, 0x000A), rp2350 = Usb(0x2E8A, 0x0009), cp2102 = Usb(0x10C4, 0xEA60);
    const Board& cmm2 = BoardById(BoardId::Cmm2);
    const Board& pico = BoardById(BoardId::PicoMite);
    const Board& pico2 = BoardById(BoardId::PicoMiteRp2350);
    const struct {
        const char* label;
        const Board& chosen;
        std::string device;
        const SerialDeviceInfo* usb;
        std::vector<std::string> has;  // fragments of the warning; empty: no warning
    } cases[] = {
        {"agrees", pico, "PicoMiteVGA", &rp2040, {}},
        {"a PicoMite CSUB to a CMM2",
         pico,
         "Colour Maximite 2",
         nullptr,
         {"the board on /dev/ttyACM0 says it is \"Colour Maximite 2\" (MM.DEVICE$), the CMM2 (cmm2), not the "
          "PicoMite (picomite) (--board picomite)",
          "build with --board cmm2 for it, or give --port of the PicoMite"}},
        // The board's word counts over ids that say otherwise (a PicoMite behind a bridge).
        {"word over ids", cmm2, "Colour Maximite 2", &rp2040, {}},
        {"RP2040 build on an RP2350", pico, "PicoMite RP2350A", &rp2350, {"the RP2350 PicoMite (picomite-rp2350)"}},
        {"no board of ours", cmm2, "Micromite Plus", nullptr, {"a board Tarnwick makes no CSUBs for"}},
        // Not asked: the ids.
        {"ids of a PicoMite",
         cmm2,
         "",
         &rp2040,
         {"/dev/ttyACM0 has the USB ids of the PicoMite (picomite) (2E8A:000A), not of the CMM2 (cmm2)",
          "--board picomite"}},
        {"ids agree", pico2, "", &rp2350, {}},
        // A bridge may carry either board's console: it says nothing.
        {"a bridge", pico, "", &cp2102, {}},
        {"nothing known", pico, "", nullptr, {}},
    };
    for (const auto& c : cases) {
        const std::string warning =
            BoardMismatch(c.chosen, "--board " + std::string(c.chosen.name), "/dev/ttyACM0", c.device, c.usb);
        if (c.has.empty()) {
            EXPECT_EQ(warning, "") << c.label;
        }
        for (const std::string& fragment : c.has)
            EXPECT_NE(warning.find(fragment), std::string::npos) << c.label << ": " << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos) << c.label << ": one line";
    }
}

// Every field as a JSON parser reads it back, strings that need escaping and bytes that are
// no UTF-8 among them, and null where the system tells nothing.
TEST(DevicesJson, IsOneDocumentThatAParserReadsBack) {
    SerialDeviceInfo pico = Usb(0x2E8A, 0x000A);
    pico.byId = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6614C311B4A8E2B-if00";
    pico.product = "Pico \"2\"\\";
    pico.manufacturer = "Raspberry Pi";
    pico.interfaceName = "Board CDC";
    pico.serialNumber = "E6614C311B4A8E2B";
    SerialDeviceInfo bridge = Usb(0x10C4, 0xEA60);
    bridge.device = "/dev/ttyUSB0";
    bridge.product = "CP2102 \xE9\tbridge";
    SerialDeviceInfo legacy;
    legacy.device = "/dev/ttyS0";
    legacy.alias = "COM1";
    const std::string script =
        "for p in d['ports']:\n"
        "    print('|'.join(repr(p[k]) for k in ['device', 'alias', 'byId', 'usbIds', 'product', 'manufacturer',\n"
        "                                        'interface', 'serialNumber', 'looksLike']))\n";
    for (const auto& [devices, expected] : std::vector<std::pair<std::vector<SerialDeviceInfo>, std::string>>{
             {{}, ""},
             {{pico, bridge, legacy},
              "'/dev/ttyACM0'|None|'/dev/serial/by-id/usb-Raspberry_Pi_Pico_E6614C311B4A8E2B-if00'|'2E8A:000A'|"
              "'Pico \"2\"\\\\'|'Raspberry Pi'|'Board CDC'|'E6614C311B4A8E2B'|'picomite'\n"
              "'/dev/ttyUSB0'|None|None|'10C4:EA60'|'CP2102 é\\tbridge'|None|None|None|'serial-bridge'\n"
              "'/dev/ttyS0'|'COM1'|None|None|None|None|None|None|None\n"}}) {
        test::TempFolder folder("devices-json");
        const std::string json = DevicesJson(devices);
        const test::CliRun parsed = test::ParsedJson(folder.Path(), json, script);
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err << json;
        EXPECT_EQ(parsed.out, expected) << json;
    }
}

}  // namespace
}  // namespace tarnwick

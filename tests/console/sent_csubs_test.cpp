// What send remembers of each board, and where it keeps it.
#include "console/sent_csubs.h"

#include <gtest/gtest.h>

#include <map>

#include "support.h"

namespace tarnwick {
namespace {

TEST(SentCsubs, TheStateFolderFollowsTheBaseDirectorySpecification) {
    // Stands in for the environment. The map is captured by value, so the returned function still
    // works once the call's own argument is gone. An unset variable reads as an empty string.
    const auto env = [](std::map<std::string, std::string> vars) {
        return [vars](const char* name) {
            const auto it = vars.find(name);
            return it == vars.end() ? std::string() : it->second;
        };
    };
    EXPECT_EQ(StateFolder(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/tarnwick/");
    EXPECT_EQ(StateFolder(env({{"HOME", "/h"}})), "/h/.local/state/tarnwick/");
    // A relative XDG_STATE_HOME is to be ignored.
    EXPECT_EQ(StateFolder(env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h/"}})), "/h/.local/state/tarnwick/");
    // With neither variable set there is no folder to name; the empty result is one that
    // SaveSentCsub refuses, as the last test shows.
    EXPECT_EQ(StateFolder(env({})), "");
}

TEST(SentCsubs, ABoardIsKnownByItsSerialNumberElseItsPort) {
    SerialDeviceInfo pico;
    pico.device = "/dev/ttyACM0";
    pico.usb = true;
    pico.serialNumber = "E6614C311B4A8E2B";
    EXPECT_EQ(BoardKey({"/dev/ttyACM0", pico}), "usb:E6614C311B4A8E2B");
    pico.serialNumber.clear();
    // Still a USB device, but without a serial number the key falls back to the port, so it then
    // follows the port and not the board.
    EXPECT_EQ(BoardKey({"/dev/ttyACM0", pico}), "port:/dev/ttyACM0");
    EXPECT_EQ(BoardKey({"/tmp/pty", std::nullopt}), "port:/tmp/pty");
}

TEST(SentCsubs, NewestFirstOneLineABoardAndFile) {
    std::string memory;
    memory = RememberSentCsub(memory, {"usb:A", "/p/blink.bas", "BLINK", 0x10012340u});
    memory = RememberSentCsub(memory, {"usb:B", "/p/blink.bas", "", std::nullopt});
    memory = RememberSentCsub(memory, {"usb:A", "/p/fade.bas", "FADE", 0x10020000u});
    memory = RememberSentCsub(memory, {"usb:A", "/p/blink.bas", "BLINK", 0x10030000u});  // sent again: moved
    // The fourth call has the board and path of the first, so it replaces that entry instead of
    // adding one. The order is now usb:A blink, usb:A fade, usb:B blink: three entries, newest in
    // front.
    const std::vector<SentCsub> sent = ReadSentCsubs(memory);
    ASSERT_EQ(sent.size(), 3u) << memory;
    EXPECT_EQ(sent[0].csubPath, "/p/blink.bas");
    EXPECT_EQ(sent[0].base, 0x10030000u);
    // usb:A has two entries here, and the newer one is the answer.
    EXPECT_EQ(LastSentTo(sent, "usb:A")->csubPath, "/p/blink.bas");
    EXPECT_EQ(LastSentTo(sent, "usb:B")->base, std::nullopt);
    EXPECT_FALSE(LastSentTo(sent, "usb:C"));
    EXPECT_EQ(LastPlaced(sent, "/p/fade.bas")->base, 0x10020000u);
    EXPECT_FALSE(LastPlaced(sent, "/p/other.bas"));
    // A name with a line break is not remembered (it would break the file); the rest stays.
    EXPECT_EQ(ReadSentCsubs(RememberSentCsub(memory, {"usb:A", "/p/a\nb.bas", "", std::nullopt})).size(), 3u);
    // Damaged lines are passed over.
    EXPECT_EQ(ReadSentCsubs("garbage\nusb:A\t/x.bas\tX\tZZZ\nusb:A\t/y.bas\tY\t0100\n").size(), 1u);
    // No more than kMostSentCsubs.
    std::string many;
    for (std::size_t i = 0; i < kMostSentCsubs + 5; ++i)
        many = RememberSentCsub(many, {"port:p", "/f" + std::to_string(i) + ".bas", "", std::nullopt});
    EXPECT_EQ(ReadSentCsubs(many).size(), kMostSentCsubs);
}

TEST(SentCsubs, KeptInAFileOfTheStateFolder) {
    test::TempFolder dir("sent-csubs");
    const std::string folder = dir.Folder() + "state/tarnwick/";
    // Nothing has made this folder yet: loading gives an empty list, and the first save below has
    // to create the nested folders itself.
    EXPECT_TRUE(LoadSentCsubs(folder).empty());
    ASSERT_TRUE(SaveSentCsub(folder, {"usb:A", "/p/blink.bas", "BLINK", 0x10012340u}));
    ASSERT_TRUE(SaveSentCsub(folder, {"usb:A", "/p/fade.bas", "", std::nullopt}));
    const std::vector<SentCsub> sent = LoadSentCsubs(folder);
    ASSERT_EQ(sent.size(), 2u);
    // The first save now stands second, which shows that the later one kept what the file held and
    // went in front of it.
    EXPECT_EQ(sent[1].base, 0x10012340u);
    EXPECT_FALSE(SaveSentCsub("", {"usb:A", "/p/x.bas", "", std::nullopt}));
}

}  // namespace
}  // namespace tarnwick

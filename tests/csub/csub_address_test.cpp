// Placing a board's address in a CSUB from its .bas file alone: the function and the
// offset in it, the entry word, an address outside, a JOIN block; and the lines the
// console shows after a fault line.
#include "csub/csub_address.h"

#include <gtest/gtest.h>

#include "csub/fault_notes.h"
#include "support.h"

namespace tarnwick {
namespace {

// Word 0 is main's offset (2); add is words 1-2, main words 3-5.
constexpr std::string_view kMerge =
    "'File prog_CSub.bas Written now \r\nCSUB PROG\r\n    00000002\r\n    'add\r\n    11111111 22222222\r\n"
    "    'main\r\n    33333333 44444444 55555555\r\nEND CSUB\r\n";

TEST(CsubAddress, PlacesAnAddressByTheFilesMarks) {
    const std::vector<CsubBlock> blocks = ParseCsubBlocks(kMerge);
    ASSERT_EQ(blocks.size(), 1u);
    const std::uint32_t base = 0x10012340;
    struct Case {
        std::uint32_t address;
        bool inside;
        std::string function;
        std::uint32_t inFunction;
    } cases[] = {
        {base + 4, true, "add", 0},       // add's first word
        {base + 10 + 1, true, "add", 6},  // a return address: the Thumb bit taken off
        {base + 12, true, "main", 0},     // main's first word
        {base + 23, true, "main", 10},    // in main's last word
        {base, true, "", 0},              // the entry offset: no code
        {base + 24, false, "", 0},        // just past the CSUB
        {base - 2, false, "", 0},         // before it
    };
    for (const Case& c : cases) {
        const CsubAddress found = LocateInCsub(blocks.front(), base, c.address, "");
        EXPECT_EQ(found.inside, c.inside) << std::hex << c.address;
        EXPECT_EQ(found.function, c.function) << std::hex << c.address;
        if (!c.function.empty()) {
            EXPECT_EQ(found.inFunction, c.inFunction) << std::hex << c.address;
        }
    }
    // A JOIN block is its function, from the word after its offset.
    const std::vector<CsubBlock> join =
        ParseCsubBlocks("CSUB twice\r\n    00000000\r\n    11111111 22222222\r\nEND CSUB\r\n");
    ASSERT_EQ(join.size(), 1u);
    const CsubAddress found = LocateInCsub(join.front(), 0x2000, 0x2008, "");
    EXPECT_EQ(found.function, "twice");
    EXPECT_EQ(found.inFunction, 4u);
}

TEST(FaultNotes, SayWhereTheFaultLiesOrWhatIsMissing) {
    test::TempFolder dir("fault-notes");
    test::WriteFile(dir.Path() / "prog_CSub.bas", std::string(kMerge));
    const std::string bas = (dir.Path() / "prog_CSub.bas").string();
    const std::vector<std::string> placed = FaultNotes(bas, 0x10012340).Describe(0x1001234E, 0x10012351);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0],
              "tarnwick: PC 0x1001234E is main + 0x2 in CSUB PROG (0x10012340 + 0xE); no source line: "
              "no prog.elf beside the CSUB's .bas file")
        << placed[0];
    EXPECT_NE(placed[1].find("LR 0x10012351 is main + 0x4"), std::string::npos) << placed[1];
    // Without the CSUB's place on the board no offset is guessed.
    const std::vector<std::string> unplaced = FaultNotes(bas, std::nullopt).Describe(0x1001234E, 0x10012351);
    ASSERT_EQ(unplaced.size(), 1u);
    EXPECT_NE(unplaced[0].find("where CSUB PROG (24 bytes) lies on the board is not known"), std::string::npos)
        << unplaced[0];
    // No CSUB known at all.
    EXPECT_NE(FaultNotes("", 0x1000).Describe(1, 2)[0].find("no CSUB sent from here is known"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick

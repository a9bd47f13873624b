// Reading the direct branches out of Thumb code: each encoding of BL, BLX, B.W, the
// conditional B.W and the 16-bit B and B<cond>, and the mapping symbols that keep data and ARM code from being read.
#include "csub/thumb_branches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarnwick {
namespace {

std::vector<std::uint8_t> Bytes(const std::vector<std::uint16_t>& halfwords) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t h : halfwords) {
        bytes.push_back(static_cast<std::uint8_t>(h & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    return bytes;
}

struct Found {
    std::uint32_t at, target;
    BranchKind kind;
    bool operator==(const Found&) const = default;
};

TEST(ThumbBranches, DecodesEachEncodingAndSkipsWhatIsNotThumbCode) {
    const std::vector<MappingSymbol> thumb{{0x100, MappingKind::Thumb}};
    struct Case {
        const char* what;
        std::vector<MappingSymbol> mapping;
        std::vector<std::uint16_t> code;  // at 0x100
        std::vector<Found> expected;
    } cases[] = {
        // main's call of __aeabi_ldivmod as linked (F000 F819): 0x104 + 0x32
        {"BL forward", thumb, {0xF000, 0xF819}, {{0x100, 0x136, BranchKind::Bl}}},
        // popcount's call of count_ones, which lies before it (F7FF FFD2): 0x104 - 0x5C
        {"BL backward", thumb, {0xF7FF, 0xFFD2}, {{0x100, 0xA8, BranchKind::Bl}}},
        // BLX to ARM code: the base is the word-aligned pc (0x106 -> 0x104 + 8)
        {"BLX", thumb, {0xBF00, 0xF000, 0xE804}, {{0x102, 0x10C, BranchKind::Blx}}},
        // a tail call, B.W (T4): 0x104 + 0x100
        {"B.W", thumb, {0xF000, 0xB880}, {{0x100, 0x204, BranchKind::BW}}},
        // BNE.W (T3) backward: 0x104 - 8
        {"B<cond>.W", thumb, {0xF47F, 0xAFFC}, {{0x100, 0xFC, BranchKind::BW}}},
        // the 16-bit B (T2) that libgcc's __aeabi_uidivmod tail-calls __udivsi3 with: 0x104 + 8, 0x104 - 0x20
        {"B forward", thumb, {0xE004}, {{0x100, 0x10C, BranchKind::B}}},
        {"B backward", thumb, {0xE7F0}, {{0x100, 0xE4, BranchKind::B}}},
        // BEQ (T1) to itself: 0x104 - 4
        {"B<cond>", thumb, {0xD0FE}, {{0x100, 0x100, BranchKind::B}}},
        // T1 with condition 1110 is UDF and 1111 is SVC: no branch
        {"not a branch: UDF and SVC", thumb, {0xDEFE, 0xDF01}, {}},
        // T3 with a condition of 111x is no branch (here MSR-like encodings)
        {"not a branch: condition 111x", thumb, {0xF3BF, 0x8F4F}, {}},
        // LDRD and a 16-bit instruction between: nothing, and the BL after them is found
        {"other instructions", thumb, {0xE9D3, 0x0100, 0x4602, 0xF000, 0xF819}, {{0x106, 0x13C, BranchKind::Bl}}},
        // a literal pool that reads like a BL: $d, so never decoded; the code after it is
        {"literal data",
         {{0x100, MappingKind::Data}, {0x104, MappingKind::Thumb}},
         {0xF800, 0xF040, 0xF000, 0xF819},
         {{0x104, 0x13A, BranchKind::Bl}}},
        // a byte table (TBB) of five entries padded to the next halfword, the padding with a
        // $d of its own at an odd address: the BL after it is read on its halfword
        {"odd-sized byte table",
         {{0x100, MappingKind::Thumb},
          {0x104, MappingKind::Data},
          {0x109, MappingKind::Data},
          {0x10A, MappingKind::Thumb}},
         {0xE8DF, 0xF003, 0x0302, 0x0504, 0x0006, 0xF000, 0xF819},
         {{0x10A, 0x140, BranchKind::Bl}}},
        // ARM code is not Thumb code
        {"ARM code", {{0x100, MappingKind::Arm}}, {0xF000, 0xF819}, {}},
        // without mapping symbols code cannot be told from data
        {"no mapping symbols", {}, {0xF000, 0xF819}, {}},
        // half an instruction at the end of the bytes ends the decoding
        {"cut short", thumb, {0x4602, 0xF000}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = Bytes(c.code);
        std::vector<Found> found;
        for (const ThumbBranch& b :
             FindThumbBranches(c.mapping, 0x100, static_cast<std::uint32_t>(bytes.size()), bytes))
            found.push_back({b.at, b.target, b.kind});
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(ThumbBranches, ReadsOneBranchWhereTheLinkerNamedOne) {
    const std::vector<std::uint8_t> bl = Bytes({0xF000, 0xF819}), b = Bytes({0xE004}), other = Bytes({0x4602});
    const auto call = ThumbBranchAt(0x100, bl);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ((Found{call->at, call->target, call->kind}), (Found{0x100, 0x136, BranchKind::Bl}));
    const auto jump = ThumbBranchAt(0x100, b);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->target, 0x10Cu);
    EXPECT_FALSE(ThumbBranchAt(0x100, other).has_value());                   // MOV is no branch
    EXPECT_FALSE(ThumbBranchAt(0x101, bl).has_value());                      // no instruction at an odd address
    EXPECT_FALSE(ThumbBranchAt(0x100, std::span(bl).first(2)).has_value());  // half of a BL
}

TEST(ThumbBranches, NamesTheKinds) {
    EXPECT_STREQ(BranchName(BranchKind::Bl), "BL");
    EXPECT_STREQ(BranchName(BranchKind::Blx), "BLX");
    EXPECT_STREQ(BranchName(BranchKind::BW), "B.W");
    EXPECT_STREQ(BranchName(BranchKind::B), "B");
}

}  // namespace
}  // namespace tarnwick

/*
 * Checks how CSUB blocks are read out of BASIC text and how one of them is chosen by name.
 * ParseCsubBlocks turns the text into a list of blocks with their words, function marks and
 * argument types, and SelectBlock picks from that list. Two sample texts, one in the MERGE and one
 * in the JOIN layout, feed most of the tests, and short inline texts cover the odd and broken
 * cases. Both functions report failure by throwing CsubSourceError.
 */
#include "csub/bas_blocks.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// A MERGE file as the conversion writes it (CR LF, comment on the second line).
const char* const kMerge =
    "'File demo_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n"
    "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \"\r\n"
    "CSUB MyCsub\r\n"
    "    00000003\r\n"
    "    'addem\r\n"
    "    0A000001 0A000002 0A000003 \r\n"
    "    'main\r\n"
    "    0B000001 0B000002 0B000003 0B000004 0B000005 0B000006 0B000007 0B000008\r\n"
    "    0B000009 \r\n"
    "\r\n"
    "END CSUB";

// A JOIN file: comments on the CSUB lines; "add" also picks up adder's comment.
const char* const kJoin =
    "'File demo_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n"
    "\r\n"
    "CSUB add' Call Format for SUB is \"  add INTEGER \"' Call Format for SUB is \"  add FLOAT \"\r\n"
    "    00000000\r\n"
    "    0A000001 \r\n"
    "END CSUB \r\n"
    "\r\n"
    "CSUB scale\r\n"
    "    00000000\r\n"
    "    0C000001 0C000002 \r\n"
    "END CSUB \r\n"
    "\r\n"
    "\r\n";

TEST(CsubSource, MergeBlockHasWordsFunctionMarksAndCallFormat) {
    const std::vector<CsubBlock> blocks = ParseCsubBlocks(kMerge);
    ASSERT_EQ(blocks.size(), 1u);
    const CsubBlock& b = blocks[0];
    EXPECT_EQ(b.name, "MyCsub");
    EXPECT_EQ(b.line, 3);
    // The entry word, 3 words of addem and 9 of main: 1 + 3 + 9 = 13. A comment between the words
    // adds a mark, not a word, so main starts at index 1 + 3 = 4.
    ASSERT_EQ(b.words.size(), 13u);
    EXPECT_EQ(b.words[0], 3u);
    EXPECT_EQ(b.words[1], 0x0A000001u);
    EXPECT_EQ(b.words[12], 0x0B000009u);
    ASSERT_EQ(b.functions.size(), 2u);
    EXPECT_EQ(b.functions[0].name, "addem");
    EXPECT_EQ(b.functions[0].wordIndex, 1u);
    EXPECT_EQ(b.functions[1].name, "main");
    EXPECT_EQ(b.functions[1].wordIndex, 4u);
    // Word 3 is the last of addem: a function runs up to the next mark.
    EXPECT_EQ(b.FunctionAt(3), "addem");
    EXPECT_EQ(b.FunctionAt(4), "main");
    EXPECT_EQ(b.FunctionAt(0), "");  // the entry word belongs to no function
    EXPECT_TRUE(b.hasCallFormat);
    EXPECT_EQ(b.callFormatTypes, "INTEGER, FLOAT");
}

TEST(CsubSource, JoinBlocksTakeTheFirstCommentOnTheirOwnLine) {
    const std::vector<CsubBlock> blocks = ParseCsubBlocks(kJoin);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].name, "add");
    EXPECT_EQ(blocks[0].callFormatTypes, "INTEGER");
    EXPECT_EQ(blocks[0].words, (std::vector<std::uint32_t>{0, 0x0A000001}));
    EXPECT_EQ(blocks[1].name, "scale");
    // The comment on add's line must not carry over to the next block.
    EXPECT_FALSE(blocks[1].hasCallFormat);
    EXPECT_TRUE(blocks[1].functions.empty());
}

TEST(CsubSource, TypesOnTheCsubLineAndAnyCaseOfTheKeywords) {
    // The types stand here without a comment, and keep their case. A word may have fewer than
    // eight digits: 4770 is read as 0x4770.
    const auto blocks = ParseCsubBlocks("csub Pair integer, STRING\n 00000000 4770\nend  csub\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, "Pair");
    EXPECT_TRUE(blocks[0].hasCallFormat);
    EXPECT_EQ(blocks[0].callFormatTypes, "integer, STRING");
    EXPECT_EQ(blocks[0].words, (std::vector<std::uint32_t>{0, 0x4770}));
}

TEST(CsubSource, MalformedBlocksAreErrorsWithTheLine) {
    // Nine hex digits do not fit a 32-bit word. A block left open is reported at its CSUB line,
    // here 2, not at the end of the text.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"CSUB A\n 00000000 0G000001\nEND CSUB\n", "line 2: \"0G000001\""},
        {"CSUB A\n 00000000 123456789\nEND CSUB\n", "line 2: \"123456789\""},
        {"x = 1\nCSUB A\n 00000000\n", "line 2: CSUB A has no END CSUB"},
    };
    for (const Case& c : cases) {
        try {
            ParseCsubBlocks(c.text);
            ADD_FAILURE() << c.text;
        } catch (const CsubSourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(CsubSource, SelectBlockByNameIgnoresCase) {
    const auto blocks = ParseCsubBlocks(kJoin);
    // Comparing addresses shows that the result refers into the list and is no copy, so the list
    // has to outlive it.
    EXPECT_EQ(&SelectBlock(blocks, ""), &blocks[0]);
    EXPECT_EQ(&SelectBlock(blocks, "SCALE"), &blocks[1]);
    try {
        SelectBlock(blocks, "nothere");
        ADD_FAILURE();
    } catch (const CsubSourceError& e) {
        EXPECT_STREQ(e.what(), "the file holds no CSUB named nothere (it holds add, scale)");
    }
    // With no block in the text there is no first one to fall back on, so even the empty name ends
    // in an error.
    EXPECT_THROW(SelectBlock(ParseCsubBlocks("'only a comment\r\nPRINT 1\r\n"), ""), CsubSourceError);
}

}  // namespace
}  // namespace tarnwick

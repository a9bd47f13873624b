// The board line the command line adds to the .bas files it writes, and what reads them.
#include "csub/board_record.h"

#include <gtest/gtest.h>

#include "csub/bas_blocks.h"
#include "csub/program_blocks.h"

namespace tarnwick {
namespace {

const std::string kMerge =
    "'File add_CSub.bas Written 2026-12-18 10:00:00 \r\n'Call Format for SUB is \"ADD INTEGER\"\r\nCSUB ADD\r\n"
    "    00000000\r\n    'main\r\n    47704770\r\nEND CSUB";

TEST(BoardRecord, WrittenAfterTheFirstLineAndReadBack) {
    const Board& pico = BoardById(BoardId::PicoMite);
    const std::string recorded = WithBoardRecord(kMerge, pico);
    EXPECT_EQ(recorded,
              "'File add_CSub.bas Written 2026-12-18 10:00:00 \r\n' Built by tarnwick for board picomite "
              "(the PicoMite)\r\n" +
                  kMerge.substr(kMerge.find("\r\n") + 2));
    EXPECT_EQ(RecordedBoard(recorded), &pico);
    // A second build for another board replaces the line: one line, the new board.
    const Board& rp2350 = BoardById(BoardId::PicoMiteRp2350);
    const std::string again = WithBoardRecord(recorded, rp2350);
    EXPECT_EQ(again, WithBoardRecord(kMerge, rp2350));
    EXPECT_EQ(RecordedBoard(again), &rp2350);
    // LF line ends stay LF.
    EXPECT_EQ(WithBoardRecord("'a\nCSUB X\n", pico),
              "'a\n' Built by tarnwick for board picomite (the PicoMite)\nCSUB X\n");
}

// The readers see the same blocks, words, call format and function marks with it as without.
TEST(BoardRecord, TheBasReadersPassOverIt) {
    const std::string recorded = WithBoardRecord(kMerge, BoardById(BoardId::Cmm2));
    const std::vector<CsubBlock> plain = ParseCsubBlocks(kMerge), with = ParseCsubBlocks(recorded);
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].words, plain[0].words);
    EXPECT_EQ(with[0].callFormatTypes, plain[0].callFormatTypes);
    EXPECT_EQ(with[0].FunctionAt(1), "main");
    EXPECT_EQ(LocateCsubBlocks(recorded).size(), 1u);
    // --into takes the blocks of a recorded file into a program.
    const ProgramWithBlocks program = PutCsubBlocksIntoProgram("ADD 1\r\nCSUB ADD\r\n    0\r\nEND CSUB\r\n", recorded);
    EXPECT_NE(program.text.find("    47704770\r\n"), std::string::npos) << program.text;
}

TEST(BoardRecord, OnlyALineBeforeTheFirstBlockWithAKnownBoardCounts) {
    const struct {
        std::string text;
        const Board* board;
    } cases[] = {
        {kMerge, nullptr},  // the Windows tool's file
        {"", nullptr},
        {"' Built by tarnwick for board pico (the Pico)\r\nCSUB X\r\nEND CSUB\r\n", nullptr},
        {"'x\r\nCSUB X\r\nEND CSUB\r\n' Built by tarnwick for board cmm2 (the CMM2)\r\n", nullptr},
        {"'x\r\n' Built by tarnwick for board picomite-rp2350 (the RP2350 PicoMite)\r\n",
         &BoardById(BoardId::PicoMiteRp2350)},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordedBoard(c.text), c.board) << c.text;
}

}  // namespace
}  // namespace tarnwick

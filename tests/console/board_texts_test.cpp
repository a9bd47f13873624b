// The transfer's texts as the command line says them to each board.
#include "console/board_texts.h"

#include <gtest/gtest.h>

#include "serial/send_data_texts.h"

namespace tarnwick {
namespace {

TEST(BoardTexts, EachBoardIsNamedWhereTheCmm2Was) {
    const Board& cmm2 = BoardById(BoardId::Cmm2);
    const Board& pico = BoardById(BoardId::PicoMite);
    const Board& rp2350 = BoardById(BoardId::PicoMiteRp2350);
    struct Case {
        std::string text;
        const Board& board;
        std::string said;
    };
    const Case cases[] = {
        // The CMM2 hears the Windows tool's words byte for byte.
        {send_text::kDialogTitle, cmm2, send_text::kDialogTitle},
        {send_text::kNoResponse, cmm2, send_text::kNoResponse},
        {send_text::kDialogTitle, pico, "Connecting to PicoMite, Please Wait.."},
        {send_text::kDialogTitle, rp2350, "Connecting to RP2350 PicoMite, Please Wait.."},
        {send_text::kNoResponse, pico, "PicoMite Did NOT Respond!!"},
        {send_text::kNoConsole, pico,
         "IS PicoMite OPTION CONSOLE BOTH SET?\n or OPTION CONSOLE SERIAL SET?\nas PicoMite NOT Reponding\nPLEASE SET "
         "OPTION CONSOLE BOTH"},
        {send_text::RejectedBlock(4, 10, 0, 10), pico, "PicoMite Rejected block 4: refused 10 of 10 tries!!"},
        // Only the word: a name that holds it stays as it is.
        {"CMM2X and XCMM2 and CMM2_A, not CMM2.", pico, "CMM2X and XCMM2 and CMM2_A, not PicoMite."},
        {"", pico, ""},
        {"CMM2", pico, "PicoMite"},
    };
    for (const Case& c : cases) EXPECT_EQ(SaidOfBoard(c.text, c.board), c.said) << c.text;
}

}  // namespace
}  // namespace tarnwick

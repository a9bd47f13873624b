// What is said of the board's answer to where a CSUB lies (send --run --monitor, watch --run).
#include "console/csub_base_query.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Checks the sentence made from a board's answer about where a CSUB lies, either with its address
// or with the reason there is none. The address is padded to eight hex digits, so 0x8 reads
// 0x00000008. A program that loaded but gave no base gets the same wording as one that failed to
// load, with only the quoted problem differing.
TEST(CsubBaseQuery, TheAnswerIsSaidWithItsPlaceOrWhyThereIsNone) {
    const struct {
        CsubBaseAnswer answer;
        std::string said;
    } cases[] = {
        {{.loaded = true, .base = 0x10012340u, .problem = ""},
         "CSUB BLINK is at 0x10012340 on the board (PEEK(CFUNADDR BLINK)): a fault is placed in it"},
        {{.loaded = true, .base = 0x8u, .problem = ""},
         "CSUB BLINK is at 0x00000008 on the board (PEEK(CFUNADDR BLINK)): a fault is placed in it"},
        {{.loaded = false, .base = std::nullopt, .problem = "LOAD \"blink.bas\" said \"Error: File not found\""},
         "where CSUB BLINK lies on the board is not known (LOAD \"blink.bas\" said \"Error: File not found\"): a "
         "fault line's PC and LR are not placed in it; --base gives the place"},
        {{.loaded = true, .base = std::nullopt, .problem = "PEEK(CFUNADDR BLINK) said no answer"},
         "where CSUB BLINK lies on the board is not known (PEEK(CFUNADDR BLINK) said no answer): a fault line's PC "
         "and LR are not placed in it; --base gives the place"},
    };
    // No label is needed, as a mismatch prints both sentences.
    for (const auto& c : cases) EXPECT_EQ(DescribeCsubBase(c.answer, "BLINK"), c.said);
}

}  // namespace
}  // namespace tarnwick

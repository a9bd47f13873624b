#pragma once
// The serial transfer's texts name the CMM2, as the Windows tool (a CMM2 tool) shows them.
// The command line talks to other boards too and says their name instead.
#include <string>
#include <string_view>

#include "common/board.h"

namespace tarnwick {

// The board's name as a text puts it in place of "CMM2": "CMM2", "PicoMite", "RP2350 PicoMite".
std::string BoardShortName(const Board& board);

// `text` with each "CMM2" that stands as a word replaced by BoardShortName(board); the
// same text for the CMM2.
std::string SaidOfBoard(std::string_view text, const Board& board);

}  // namespace tarnwick

#pragma once
// The command line's side of checking the board on a port (console/board_check): the
// warning goes to stderr.
#include <cstdint>
#include <optional>
#include <string>

#include "console/board_check.h"

namespace tarnwick::cli {

// CheckOtherBoard, its warning printed as a "warning:" line on stderr; how the wait for
// the prompt ended.
std::optional<PromptEnd> WarnIfOtherBoard(SerialChannel& line, const std::string& port, std::int32_t baud,
                                          const Board& board, const std::string& chosenHow,
                                          const BoardPrompt::StopCheck& stop = {}, int wakeMs = 1500);

}  // namespace tarnwick::cli

#pragma once
// The board's own word on what it is, asked at its prompt, and the warning when that is
// not the board a CSUB was made for.
#include <cstdint>
#include <optional>
#include <string>

#include "common/board.h"
#include "console/board_prompt.h"
#include "serial/serial_channel.h"

namespace tarnwick::cli {

// Types PRINT `expression` at the prompt; the one line the board printed, or nullopt when
// it printed none, several (an error with its line) or did not come back to its prompt.
std::optional<std::string> AskBoard(BoardPrompt& prompt, const std::string& expression);

// A "warning:" line on stderr when the board on `port` is not `board`: from MM.DEVICE$
// when the board shows its prompt within a moment, else from the port's USB ids. `line` is
// opened (at `baud`) when it is not open yet, and left open for what follows; when it does
// not open, the USB ids alone count, and whoever opens it next says why. `stop` cuts the
// question short (Ctrl-C): then nothing is said. Returns how the wait for the prompt
// (`wakeMs` at most: long enough for a PicoMite's USB console to answer a CR, short enough
// that a board running a program, which shows no prompt, delays a watch only a little)
// ended, or nothing when the line did not open.
std::optional<PromptEnd> WarnIfOtherBoard(SerialChannel& line, const std::string& port, std::int32_t baud,
                                          const Board& board, const std::string& chosenHow,
                                          const BoardPrompt::StopCheck& stop = {}, int wakeMs = 1500);

}  // namespace tarnwick::cli

/*
 * Runs the check for another board with this computer's own port lookups, prints its warning if it
 * has one, and returns how the wait for the prompt ended, so the warning itself never stops the
 * caller.
 */
#include "cli/board_identity_check.h"

#include <iostream>

#include "platform/platform.h"

namespace tarnwick::cli {

std::optional<PromptEnd> WarnIfOtherBoard(SerialChannel& line, const std::string& port, std::int32_t baud,
                                          const Board& board, const std::string& chosenHow,
                                          const BoardPrompt::StopCheck& stop, int wakeMs) {
    const OtherBoardCheck found = CheckOtherBoard(
        line, port, baud, board, chosenHow, {platform::ListSerialPorts, platform::SerialDeviceName}, stop, wakeMs);
    if (!found.warning.empty()) std::cerr << "warning: " << found.warning << "\n";
    return found.woken;
}

}  // namespace tarnwick::cli

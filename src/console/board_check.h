#pragma once
// The board's own word on what it is, asked at its prompt, and the warning when that is
// not the board a CSUB was made for.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/board.h"
#include "console/board_prompt.h"
#include "serial/serial_channel.h"
#include "serial/serial_port.h"

namespace tarnwick {

// Types PRINT `expression` at the prompt; the one line the board printed, or nullopt when
// it printed none, several (an error with its line) or did not come back to its prompt.
std::optional<std::string> AskBoard(BoardPrompt& prompt, const std::string& expression);

// The system's serial devices, asked only when the board does not say what it is: the
// list of them, and the device a port name stands for (a by-id link's target).
struct SerialDeviceLookups {
    std::function<std::vector<SerialDeviceInfo>()> list;
    std::function<std::string(const std::string&)> deviceName;
};

// What the check of the board on a port found: how the wait for its prompt ended (nothing
// when the line did not open), and the warning when it is not the board the CSUB was made
// for ("" when it is, or nothing tells).
struct OtherBoardCheck {
    std::optional<PromptEnd> woken;
    std::string warning;
};

// Whether the board on `port` is `board`: from MM.DEVICE$
// when the board shows its prompt within a moment, else from the port's USB ids. `line` is
// opened (at `baud`) when it is not open yet, and left open for what follows; when it does
// not open, the USB ids alone count, and whoever opens it next says why. `stop` cuts the
// question short (Ctrl-C): then no warning is given. The wait for the prompt takes
// `wakeMs` at most: long enough for a PicoMite's USB console to answer a CR, short enough
// that a board running a program, which shows no prompt, delays a watch only a little.
OtherBoardCheck CheckOtherBoard(SerialChannel& line, const std::string& port, std::int32_t baud, const Board& board,
                                const std::string& chosenHow, const SerialDeviceLookups& devices,
                                const BoardPrompt::StopCheck& stop = {}, int wakeMs = 1500);

}  // namespace tarnwick

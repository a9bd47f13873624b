/*
 * Asks the board on a port for its own name, falls back to the port's USB ids, and turns the
 * outcome into a warning text. CheckOtherBoard opens and starts a closed line, wakes the prompt
 * and queries it through AskBoard; the system's device list is fetched only while the name is
 * still empty. Whatever evidence there is goes to BoardMismatch, which decides. A stop returns
 * before that, with the warning still empty.
 */
#include "console/board_check.h"

#include "console/board_identity.h"
#include "console/usb_boards.h"

namespace tarnwick {

namespace {

constexpr int kAnswerMs = 2000;

}  // namespace

std::optional<std::string> AskBoard(BoardPrompt& prompt, const std::string& expression) {
    const PromptReply reply = prompt.Run("PRINT " + expression, kAnswerMs);
    if (reply.end != PromptEnd::Prompt || reply.lines.size() != 1) return std::nullopt;
    return reply.lines[0];
}

OtherBoardCheck CheckOtherBoard(SerialChannel& line, const std::string& port, std::int32_t baud, const Board& board,
                                const std::string& chosenHow, const SerialDeviceLookups& lookups,
                                const BoardPrompt::StopCheck& stop, int wakeMs) {
    std::string device;
    OtherBoardCheck found;
    std::optional<PromptEnd>& woken = found.woken;
    if (line.State() == ChannelState::Closed &&
        line.Open(port, {.baudRate = static_cast<std::uint32_t>(baud)}) == SerialResult::Ok)
        line.Start();
    if (line.State() != ChannelState::Closed) {
        BoardPrompt prompt(line, stop);
        woken = prompt.Wake(wakeMs);
        if (woken == PromptEnd::Stopped) return found;
        if (woken == PromptEnd::Prompt) {
            // A board too old to know MM.DEVICE$ answers with an error line: then the ids tell.
            const std::optional<std::string> said = AskBoard(prompt, "MM.DEVICE$");
            if (said && said->rfind("Error", 0) != 0) device = *said;
            // AskBoard gives nullopt for a stop as for other failures, so the stop check is asked
            // again; else a stop could end in a warning from the USB ids.
            if (stop && stop()) {
                woken = PromptEnd::Stopped;
                return found;
            }
        }
    }
    const auto devices = device.empty() && lookups.list ? lookups.list() : std::vector<SerialDeviceInfo>{};
    const SerialDeviceInfo* usb = FindDevice(port, devices);
    if (!usb && lookups.deviceName) usb = FindDevice(lookups.deviceName(port), devices);
    found.warning = BoardMismatch(board, chosenHow, port, device, usb);
    return found;
}

}  // namespace tarnwick

#include "console/port_choice.h"

#include "console/usb_boards.h"

namespace tarnwick {

BoardPortChoice ChooseBoardPort(const std::string& given, const std::string& saved, const std::string& builtInDefault,
                                const PortLookup& lookup) {
    using Outcome = BoardPortChoice::Outcome;
    if (!given.empty()) return {Outcome::Given, given, ""};
    if (saved != builtInDefault || lookup.present(saved)) return {Outcome::Saved, saved, ""};

    const std::string why =
        "no port given, and the default " + saved + " (" + lookup.deviceName(saved) + ") is not on this computer";
    const auto boards = BoardCandidates(lookup.list());
    if (boards.size() == 1)
        return {Outcome::FoundBoard, boards[0].device, why + "; using " + DescribeDevice(boards[0])};
    if (boards.empty())
        return {Outcome::NoBoard, "",
                why +
                    ", and no serial device looks like a board ('tarnwick ports' lists them): connect the board, "
                    "or give its port with --port"};
    std::string message = why + ", and " + std::to_string(boards.size()) + " serial devices look like a board:\n";
    for (const auto& board : boards) message += "  " + DescribeDevice(board) + "\n";
    return {Outcome::SeveralBoards, "", message + "give the one to use with --port"};
}

}  // namespace tarnwick

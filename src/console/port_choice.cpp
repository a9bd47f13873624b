/*
 * Settles which serial port to use, from the surest source to the least: the given name, a saved
 * name, the default, then a search for a board. Named handles the first two and may turn a serial
 * number into a port. The search picks a port only when there is exactly one candidate; otherwise
 * the message explains and `port` is empty.
 */
#include "console/port_choice.h"

#include "console/serial_number_choice.h"
#include "console/usb_boards.h"

namespace tarnwick {

namespace {

// A port name, or failing that a serial number.
BoardPortChoice Named(const std::string& name, BoardPortChoice::Outcome outcome, const PortLookup& lookup) {
    using Outcome = BoardPortChoice::Outcome;
    // Tested before list() is called, so a name that is a port is never read as a serial number.
    if (lookup.present(name)) return {outcome, name, ""};
    const SerialNumberMatch match = MatchSerialNumber(name, lookup.list());
    switch (match.kind) {
        // The name stays as the port and the outcome as passed in, with no message.
        case SerialNumberMatch::Kind::None: return {outcome, name, ""};
        case SerialNumberMatch::Kind::One:
            return {
                Outcome::SerialNumber, match.device.device,
                "using " + match.device.device + ", the USB device with serial number " + match.device.serialNumber};
        case SerialNumberMatch::Kind::Several: break;
    }
    // Reached only for Several; the candidates are listed so that the user can tell how much more
    // to type.
    std::string message = "\"" + name + "\" is no port here, and it starts the serial numbers of " +
                          std::to_string(match.candidates.size()) + " USB devices:\n";
    for (const auto& device : match.candidates) message += "  " + DescribeDevice(device) + "\n";
    return {Outcome::SeveralSerialNumbers, "", message + "give more of the serial number, or the port, with --port"};
}

}  // namespace

BoardPortChoice ChooseBoardPort(const std::string& given, const std::string& saved, const std::string& builtInDefault,
                                const PortLookup& lookup) {
    using Outcome = BoardPortChoice::Outcome;
    // Comes before the comparison with the default, so a given name equal to it never leads to the
    // search.
    if (!given.empty()) return Named(given, Outcome::Given, lookup);
    // A saved port other than the default goes to Named even when absent; no other board is put in
    // its place.
    if (saved != builtInDefault) return Named(saved, Outcome::Saved, lookup);
    // From here on `saved` equals the default, and the search below runs only if that port is
    // absent.
    if (lookup.present(saved)) return {Outcome::Saved, saved, ""};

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
    // Two or more boards are left at this point, since one and none have returned above.
    std::string message = why + ", and " + std::to_string(boards.size()) + " serial devices look like a board:\n";
    for (const auto& board : boards) message += "  " + DescribeDevice(board) + "\n";
    return {Outcome::SeveralBoards, "", message + "give the one to use with --port"};
}

}  // namespace tarnwick

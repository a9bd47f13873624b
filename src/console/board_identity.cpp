/*
 * Turns a board's own words or a port's USB ids into a BoardId, and compares that with the board
 * chosen. BoardMismatch gives the device text precedence: when it is not empty, the USB ids are
 * not looked at, even if the text names no known board. NumberText and AddressNumber read printed
 * numbers; like the name lookup they trim white space first, and they give nullopt rather than a
 * partial value.
 */
#include "console/board_identity.h"

#include <cctype>

#include "common/text.h"
#include "console/usb_boards.h"

namespace tarnwick {

namespace {

// substr stops at the end of a shorter text, which then simply compares unequal.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string Named(const Board& board) { return std::string(board.title) + " (" + board.name + ")"; }

}  // namespace

std::optional<BoardId> BoardOfDeviceName(std::string_view device) {
    device = Trimmed(device);
    if (StartsWith(device, "Colour Maximite 2")) return BoardId::Cmm2;
    // The RP2350 mark may stand anywhere in the text: "PicoMiteVGA RP2350A" gives PicoMiteRp2350,
    // "PicoMiteVGA" alone gives PicoMite.
    if (StartsWith(device, "PicoMite") || StartsWith(device, "WebMite"))
        return device.find("RP2350") != std::string_view::npos ? BoardId::PicoMiteRp2350 : BoardId::PicoMite;
    return std::nullopt;
}

std::optional<BoardId> BoardOfUsbIds(const SerialDeviceInfo& device) {
    switch (ClassifyBoard(device)) {
        case BoardKind::PicoMiteRp2040: return BoardId::PicoMite;
        case BoardKind::PicoMiteRp2350: return BoardId::PicoMiteRp2350;
        case BoardKind::SerialBridge:
        case BoardKind::None: break;
    }
    return std::nullopt;
}

std::optional<std::string> NumberText(std::string_view line) {
    line = Trimmed(line);
    bool digits = false, point = false;
    // One point at most, and a minus only in front: " 6.03" gives "6.03", while "6-3" and "1.2.3"
    // give nullopt.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (!(c == '-' && i == 0)) {
            return std::nullopt;
        }
    }
    // Refuses "", "-" and ".", which pass the loop without a digit.
    if (!digits) return std::nullopt;
    return std::string(line);
}

std::optional<std::uint32_t> AddressNumber(std::string_view line) {
    line = Trimmed(line);
    // Ten digits hold the largest 32-bit value, 4294967295, and cannot overflow the 64-bit sum.
    // 9999999999 gets past here and is refused by the range check below.
    if (line.empty() || line.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string BoardMismatch(const Board& chosen, const std::string& chosenHow, const std::string& port,
                          const std::string& device, const SerialDeviceInfo* usb) {
    // What to do: build for the board that is there, or send to the board it was made for.
    const auto advice = [&](const std::optional<BoardId>& there) {
        return std::string(": the CSUB would fault or do wrong there; ") +
               (there ? "build with --board " + std::string(BoardById(*there).name) + " for it, or " : "") +
               "give --port of " + chosen.title;
    };
    if (!device.empty()) {
        const std::optional<BoardId> said = BoardOfDeviceName(device);
        // An empty optional equals no id, so an unknown name goes on to the warning.
        if (said == chosen.id) return "";
        const std::string is = said ? Named(BoardById(*said)) : "a board Tarnwick makes no CSUBs for";
        return "the board on " + port + " says it is \"" + Printable(device) + "\" (MM.DEVICE$), " + is + ", not " +
               Named(chosen) + " (" + chosenHow + ")" + advice(said);
    }
    if (!usb) return "";
    const std::optional<BoardId> ids = BoardOfUsbIds(*usb);
    if (!ids || *ids == chosen.id) return "";
    return port + " has the USB ids of " + Named(BoardById(*ids)) + " (" + UsbIdText(*usb) + "), not of " +
           Named(chosen) + " (" + chosenHow + ")" + advice(ids);
}

}  // namespace tarnwick

// tarnwick info [--json]: which board is on the port, in its own words: MM.DEVICE$ and
// MM.VER, and on a PicoMite MM.INFO(CALLTABLE), the address tarnwick run needs when the
// firmware's table is not where the built-in one is. Typed at the prompt like files, so
// only while no program runs. The CMM2 has no MM.INFO(CALLTABLE), and is not asked.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

#include "cli/board_choice.h"
#include "cli/board_connection.h"
#include "cli/board_identity_check.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/text.h"
#include "console/board_identity.h"
#include "console/usb_boards.h"

namespace tarnwick::cli {

namespace {

struct InfoOptions {
    BoardLineOptions line;
    bool json = false;
};

// Filled by Info step by step, then handed to one of the two printers. An empty optional or a null
// board means not told or not known, which does not fail the command; a missing device does.
struct Identity {
    std::string port;
    std::optional<SerialDeviceInfo> usb;  // the port's USB device, when the system tells
    std::string device;                   // MM.DEVICE$
    std::optional<std::string> version;   // MM.VER
    const Board* board = nullptr;         // the board MM.DEVICE$ names, or nullptr
    std::optional<std::uint32_t> callTable;
};

// Absent texts are passed as empty strings to JsonStringOrNull. The call table goes out as quoted
// text, since JSON numbers have no hexadecimal form.
void PrintJson(const Identity& id) {
    std::cout << "{\"port\": " << JsonString(id.port)
              << ", \"usbIds\": " << JsonStringOrNull(id.usb ? UsbIdText(*id.usb) : std::string())
              << ", \"serialNumber\": " << JsonStringOrNull(id.usb ? id.usb->serialNumber : std::string())
              << ", \"device\": " << JsonString(id.device)
              << ", \"version\": " << JsonStringOrNull(id.version.value_or(std::string()))
              << ", \"board\": " << (id.board ? JsonString(id.board->name) : "null")
              << ", \"callTable\": " << (id.callTable ? JsonString(HexAddress(*id.callTable)) : "null") << "}\n";
}

void PrintText(const Identity& id) {
    std::cout << "port        " << id.port;
    if (id.usb && id.usb->usb) std::cout << "  USB " << UsbIdText(*id.usb);
    if (id.usb && !id.usb->serialNumber.empty()) std::cout << " serial " << id.usb->serialNumber;
    std::cout << "\nMM.DEVICE$  " << Printable(id.device) << "\n";
    std::cout << "MM.VER      " << id.version.value_or("(no answer)") << "\n";
    std::cout << "board       "
              << (id.board ? std::string(id.board->name) + " (" + id.board->title + ")"
                           : std::string("none Tarnwick makes CSUBs for"))
              << "\n";
    // Info asks for the table only on a known board other than the CMM2, so for the rest there is
    // nothing to compare.
    if (!id.board || id.board->id == BoardId::Cmm2) return;
    std::cout << "call table  ";
    // Without an answer only the built-in address is shown, an equal answer confirms it, and a
    // different one is repeated in the form --call-table takes.
    if (!id.callTable)
        std::cout << "not told (MM.INFO(CALLTABLE) needs a newer firmware); tarnwick run takes "
                  << HexAddress(id.board->callTable) << "\n";
    else if (*id.callTable == id.board->callTable)
        std::cout << HexAddress(*id.callTable) << ", where tarnwick run takes it\n";
    else
        std::cout << HexAddress(*id.callTable) << "; tarnwick run takes " << HexAddress(id.board->callTable)
                  << " unless given --call-table " << HexAddress(*id.callTable) << "\n";
}

int Info(const InfoOptions& options) {
    BoardConnection connection;
    if (const int code = connection.Open(options.line); code != kExitOk) return code;
    BoardPrompt& prompt = connection.Prompt();
    Identity id;
    id.port = connection.Port();
    const std::optional<std::string> device = AskBoard(prompt, "MM.DEVICE$");
    // Tested before the answer itself: an interrupted question may leave no answer either, and
    // would then be reported as the board's failure.
    if (BoardConnection::Interrupted()) return connection.InterruptedExit("while the board was asked");
    // rfind at position 0 is a starts-with test: an error text from the board arrives as an answer
    // too and must not pass for a device name.
    if (!device || device->rfind("Error", 0) == 0) {
        std::cerr << "tarnwick: the board on " << id.port << " did not tell its MM.DEVICE$";
        if (device) std::cerr << ": " << Printable(*device);
        std::cerr << "\n";
        return kExitError;
    }
    id.device = *device;
    // From here on a missing answer is accepted: the field stays empty and the printers show that.
    if (const auto version = AskBoard(prompt, "MM.VER")) id.version = NumberText(*version);
    // The address of the board entry is kept, not a copy, because the note at the end compares it
    // as a pointer with what ChosenBoard returns.
    if (const auto said = BoardOfDeviceName(id.device)) id.board = &BoardById(*said);
    if (id.board && id.board->id != BoardId::Cmm2) {
        if (const auto table = AskBoard(prompt, "MM.INFO(CALLTABLE)")) id.callTable = AddressNumber(*table);
    }
    // This covers the questions asked since the last check, and comes before the printing so that
    // an interrupted command shows no half-filled identity.
    if (BoardConnection::Interrupted()) return connection.InterruptedExit("while the board was asked");
    const auto devices = platform::ListSerialPorts();
    const SerialDeviceInfo* usb = FindDevice(id.port, devices);
    // The port may have been given under another name than the list uses, so the name
    // SerialDeviceName makes of it is tried second.
    if (!usb) usb = FindDevice(platform::SerialDeviceName(id.port), devices);
    if (usb) id.usb = *usb;

    if (options.json)
        PrintJson(id);
    else
        PrintText(id);
    // What merge and join here would build for, when that is another board.
    if (const Board* chosen = ChosenBoard(""); chosen && id.board && chosen != id.board)
        std::cerr << "note: this folder builds for " << chosen->title << " (" << HowBoardChosen("")
                  << "): 'tarnwick config set board " << id.board->name << "' builds for this one\n";
    // A board other than the folder's choice is no failure: the note goes to stderr, which leaves
    // the JSON document alone on stdout, and the status stays kExitOk.
    return kExitOk;
}

}  // namespace

void RegisterInfo(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Ask the board what it is: MM.DEVICE$, MM.VER and, on a PicoMite, MM.INFO(CALLTABLE)");
    cmd->add_flag("--json", options->json,
                  "Print one JSON document: port, usbIds, serialNumber, device, version, board, callTable");
    AddBoardLineOptions(cmd, options->line);
    cmd->footer("The board must be at its prompt: with a program running nothing is typed (exit status 1).");
    // The callback runs during parsing, after this function has returned: it owns a share of the
    // options, but holds exitCode by reference, so the caller's variable must still exist then.
    cmd->callback([options, &exitCode] { exitCode = Info(*options); });
}

}  // namespace tarnwick::cli

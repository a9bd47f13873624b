// tarnwick term [--port P] [--baud N] [--log FILE] [--no-reconnect]: the board's console in this terminal.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "cli/board_port.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/console_attach.h"
#include "cli/csub_address.h"
#include "common/paths.h"
#include "console/console_platform.h"
#include "console/same_board.h"
#include "console/sent_csubs.h"
#include "csub/csub_file_name.h"
#include "csub/fault_notes.h"
#include "serial/serial_channel.h"
#include "settings/settings.h"

namespace tarnwick::cli {

namespace {

// Runs an interactive session with a board's console over a serial port. RegisterTerm binds the
// command line to one TermOptions, and its callback passes that to Term and stores the exit
// status. Term settles the baud rate, the file for fault lines and the port, in that order, then
// opens the port and the log before AttachConsole takes over. Settings fill in what the command
// line leaves out, and the record kept by send can replace the saved source's file.
struct TermOptions {
    std::string port, log, csub, base;
    std::optional<std::int32_t> baud;
    bool noReconnect = false;
};

// The CSUB a fault line is placed in: --csub (a .bas file, or a source with its .bas
// beside it), else the saved source's, which is what a bare 'tarnwick send' sends.
std::string CsubToPlaceFaultsIn(const std::string& given, const SettingsRecord& saved) {
    // An empty result means there is neither --csub nor a saved source. The saved source's path is
    // returned without a look at the disk; only a file named by the user must exist.
    if (given.empty()) return saved.sourceName.empty() ? "" : saved.sourceFolder + CsubFileName(saved.sourceName);
    const std::string path = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(given)));
    std::error_code ec;
    // With --csub blink.c the path becomes that of blink_CSub.bas in the same folder; a path that
    // is no build source is kept as it is.
    std::string bas = IsBuildSource(path) ? CsubFileBeside(path) : path;
    if (!std::filesystem::is_regular_file(PathFromUtf8(bas), ec)) throw UsageError{"--csub: no such file: " + bas};
    return bas;
}

int Term(const TermOptions& options) {
    SettingsRecord saved;  // built-in defaults when there is no settings file
    LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());
    const std::int32_t baud = options.baud.value_or(saved.baudRate);

    std::error_code ec;
    if (!options.log.empty() && std::filesystem::is_directory(PathFromUtf8(options.log), ec))
        throw UsageError{"--log " + options.log + ": a folder, not a file"};

    // Empty means the address is not known, which keeps it apart from a given address of 0.
    std::optional<std::uint32_t> base =
        options.base.empty() ? std::nullopt : std::optional(ParseHexAddress(options.base, "--base: "));
    std::string csub = CsubToPlaceFaultsIn(options.csub, saved);

    const PortChoice choice = ChooseBoardPort(options.port, saved.comPort);
    if (choice.port.empty()) return choice.exitCode;
    // Without --csub and --base: what send sent to this board last, and where the board said
    // it lies.
    if (options.csub.empty() && !base) {
        // The key is built just as send builds it when it records a transfer, so the lookup
        // depends on the board seen at the port and has to wait until the port is chosen.
        const std::string board = BoardKey(SeeBoard(choice.port, SystemPortLookup()));
        if (const std::optional<SentCsub> sent = LastSentTo(LoadSentCsubs(UserStateFolder()), board)) {
            std::error_code missing;
            // The file may have been moved or deleted since it was sent; then the saved source's
            // file stays in use, without an address.
            if (std::filesystem::is_regular_file(PathFromUtf8(sent->csubPath), missing)) {
                csub = sent->csubPath;
                base = sent->base;
                std::cerr << "Faults are placed in " << csub << ", sent to this board last"
                          << (base ? " (the board said where it lies)" : "") << "\n";
            }
        }
    }
    // AttachOptions keeps only a pointer to this, so it must live until AttachConsole returns.
    const FaultNotes faults(csub, base, Addr2LineFinder(""));
    SerialChannel serial(platform::MakeSerialPort());
    const LineSettings line{.baudRate = static_cast<std::uint32_t>(baud)};
    if (serial.Open(choice.port, line) != SerialResult::Ok) {
        std::cerr << "tarnwick: the port " << choice.port << " does not open: " << serial.PortError() << "\n";
        return kExitError;
    }
    // Tested after the port is opened: from a script, a port that does not open is reported first,
    // with kExitError instead of kExitUsage.
    if (!platform::StandardInputIsTerminal()) {
        std::cerr << "tarnwick: term needs a terminal on standard input (keys go to the board); from a script, "
                     "'tarnwick send SOURCE --run --monitor' shows what a program prints\n";
        return kExitUsage;
    }
    // What the board sends is added to the log: nothing of an earlier session is lost.
    std::ofstream log;
    if (!options.log.empty()) {
        // Binary mode keeps the board's line ends as they came; text mode on Windows would turn
        // each LF into CR LF.
        log.open(PathFromUtf8(options.log), std::ios::binary | std::ios::app);
        if (!log.is_open()) {
            std::cerr << "tarnwick: --log " << options.log << " cannot be written: " << std::strerror(errno) << "\n";
            return kExitError;
        }
    }
    serial.Start();
    std::cerr << "Connected to " << choice.port << " at " << baud
              << " baud. Ctrl-] ends; Ctrl-C goes to the board (it stops a running program).\n";
    AttachOptions attach{
        .port = choice.port, .takeKeys = true, .log = log.is_open() ? &log : nullptr, .faults = &faults};
    if (!options.noReconnect) attach.reconnect = line;
    const int code = AttachConsole(serial, attach);
    serial.Close();
    // A stream's error state stays set until cleared, so one test here covers earlier writes. A
    // log with gaps makes the command fail even if the session itself ended well.
    if (log.is_open() && !log) {
        std::cerr << "tarnwick: --log " << options.log << ": not all was written\n";
        return kExitError;
    }
    return code;
}

}  // namespace

void RegisterTerm(CLI::App& app, int& exitCode) {
    // Parsing happens after this function has returned, so the callback's copy of the shared
    // pointer keeps the option fields alive. exitCode is held by reference and must outlive the
    // parse.
    auto options = std::make_shared<TermOptions>();
    CLI::App* cmd = app.add_subcommand("term", "The board's console in this terminal (Ctrl-] ends)");
    AddPortOption(cmd, options->port);
    AddBaudOption(cmd, options->baud);
    cmd->add_option("--log", options->log, "Add what the board sends to this file");
    cmd->add_option("--csub", options->csub,
                    "The CSUB a fault line's PC and LR are placed in: its .bas file or C source (default: the saved "
                    "source's)");
    AddBaseOption(cmd, options->base);
    AddNoReconnectFlag(cmd, options->noReconnect);
    cmd->footer(
        "Keys go to the board as typed (Enter as CR); what the board sends is shown unchanged. When the port goes "
        "away (a reset, the cable), term waits for the same board and goes on.");
    cmd->callback([options, &exitCode] { exitCode = Term(*options); });
}

}  // namespace tarnwick::cli

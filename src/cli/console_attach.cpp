#include "cli/console_attach.h"

#include <iostream>
#include <stdexcept>

#include "cli/board_port.h"
#include "cli/cli_support.h"
#include "console/board_wait.h"
#include "console/console_platform.h"
#include "console/console_session.h"
#include "console/same_board.h"

namespace tarnwick::cli {

namespace {

// Often enough that a board is back about as soon as its port is; seldom enough that
// waiting costs nothing.
constexpr std::chrono::milliseconds kLookInterval{250};

std::string Why(SerialChannel& serial) {
    const std::string why = serial.PortError();
    return why.empty() ? "" : ": " + why;
}

// The session, again and again while the port goes away and the same board comes back.
// The terminal stays raw throughout, so the status lines end in CR LF.
SessionResult RunReconnecting(SerialChannel& serial, LocalConsole& console, const ConsoleSessionOptions& session,
                              const AttachOptions& options) {
    const PortLookup system = SystemPortLookup();
    // Seen now, while it is there: the listing has nothing to say of a board that is gone.
    const BoardSeen board = SeeBoard(options.port, system);
    std::string port = options.port;
    for (;;) {
        const SessionResult result = RunConsoleSession(serial, console, session);
        if (result.end != SessionEnd::PortLost) return result;
        std::cerr << "\r\ntarnwick: the port " << port
                  << " went away; waiting for the board to come back (Ctrl-] ends)\r\n"
                  << std::flush;
        serial.Close();
        const auto reopen = [&] {
            const std::string back = SameBoardPort(board, system);
            if (back.empty() || serial.Open(back, *options.reconnect) != SerialResult::Ok) return false;
            serial.Start();
            port = back;
            return true;
        };
        if (const std::optional<SessionResult> ended = WaitForBoard(console, reopen, kLookInterval)) return *ended;
        std::cerr << "tarnwick: the board is back on " << port << "; connected again\r\n" << std::flush;
    }
}

}  // namespace

int AttachConsole(SerialChannel& serial, const AttachOptions& options) {
    SessionResult result;
    // In raw mode a line feed alone does not go back to the start of the line.
    const char* const lineEnd = options.takeKeys ? "\r\n" : "\n";
    std::string errorLine;  // the last MMBasic error the board printed
    {
        platform::StopSignals signals;
        std::unique_ptr<LocalConsole> console;
        try {
            console = platform::MakeLocalConsole(options.takeKeys);
        } catch (const std::runtime_error& e) {
            std::cerr << "tarnwick: " << e.what() << "\n";
            return kExitError;
        }
        std::cout.flush();
        ConsoleSessionOptions session;
        session.takeKeys = options.takeKeys;
        session.output.endAtPrompt = options.endAtPrompt;
        session.output.timeLimit = options.timeLimit;
        session.output.endAtFault = options.endAtPrompt;
        session.output.onReport = [&](const BoardReport& report) {
            if (report.kind == BoardReport::Kind::Error) {
                errorLine = report.line;
                return;
            }
            std::cout.flush();
            if (!options.takeKeys) std::cerr << report.line << lineEnd;  // stdout keeps only what the board sent
            if (options.faults)
                for (const std::string& line : options.faults->Describe(report.pc, report.lr))
                    std::cerr << line << lineEnd;
            std::cerr.flush();
        };
        if (options.log) session.log = [&](std::string_view bytes) { options.log->write(bytes.data(), bytes.size()); };
        result = options.reconnect ? RunReconnecting(serial, *console, session, options)
                                   : RunConsoleSession(serial, *console, session);
    }  // the terminal is as it was again
    if (options.log) options.log->flush();
    if (options.takeKeys) std::cerr << "\n";  // the board's last line may have no end

    switch (result.end) {
        case SessionEnd::Quit:
            std::cerr << "tarnwick: left the board's console on " << options.port << "\n";
            return kExitOk;
        case SessionEnd::Prompt:
            if (errorLine.empty()) return kExitOk;
            std::cerr << errorLine << "\n";
            return kExitError;
        case SessionEnd::Faulted:
            std::cerr << "tarnwick: the board faulted, which ends its program and resets it\n";
            return kExitError;
        case SessionEnd::TimedOut:
            std::cerr << "tarnwick: the board showed no prompt within the --timeout of "
                      << std::chrono::duration<double>(options.timeLimit).count()
                      << " s: its program may still be running (Ctrl-C in 'tarnwick term' stops it)\n";
            return kExitError;
        case SessionEnd::PortLost:
            std::cerr << "tarnwick: the port " << options.port << " failed" << Why(serial) << "\n";
            return kExitError;
        case SessionEnd::ConsoleClosed:
            std::cerr << "tarnwick: the terminal or the output went away\n";
            return kExitError;
        case SessionEnd::Signalled:
            serial.Close();
            platform::StopSignals::Reraise();
            return 128 + result.signal;
    }
    return kExitError;
}

}  // namespace tarnwick::cli

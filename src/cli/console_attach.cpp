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
// The terminal stays raw throughout, so the status lines end in CR LF. A time limit counts
// from the start of the first session, through the waits and every session after them.
SessionResult RunReconnecting(SerialChannel& serial, LocalConsole& console, ConsoleSessionOptions session,
                              const AttachOptions& options, bool* endedAway) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (options.timeLimit.count() > 0) deadline = Clock::now() + options.timeLimit;
    const PortLookup system = SystemPortLookup();
    // Seen now, while it is there: the listing has nothing to say of a board that is gone.
    const BoardSeen board = SeeBoard(options.port, system);
    std::string port = options.port;
    for (;;) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return SessionResult{SessionEnd::TimedOut};
            session.output.timeLimit = left;
        }
        const SessionResult result = RunConsoleSession(serial, console, session);
        if (result.end != SessionEnd::PortLost) return result;
        std::cerr << "\r\ntarnwick: the port " << port
                  << " went away; waiting for the board to come back (Ctrl-] ends)\r\n"
                  << std::flush;
        serial.Close();
        // A port that is back but does not open (its permissions, another program holding
        // it) is said once for each reason, and tried again.
        std::string lastRefusal;
        const auto reopen = [&] {
            const std::string back = SameBoardPort(board, system);
            if (back.empty()) return false;
            if (serial.Open(back, *options.reconnect) != SerialResult::Ok) {
                const std::string refusal = back + Why(serial);
                if (refusal != lastRefusal) {
                    std::cerr << "tarnwick: the board is back on " << back << " but the port does not open"
                              << Why(serial) << "; trying again (Ctrl-] ends)\r\n"
                              << std::flush;
                    lastRefusal = refusal;
                }
                return false;
            }
            serial.Start();
            port = back;
            return true;
        };
        if (const std::optional<SessionResult> ended = WaitForBoard(console, reopen, kLookInterval, deadline)) {
            *endedAway = true;
            return *ended;
        }
        std::cerr << "tarnwick: the board is back on " << port << "; connected again\r\n" << std::flush;
    }
}

}  // namespace

int AttachConsole(SerialChannel& serial, const AttachOptions& options) {
    SessionResult result;
    // In raw mode a line feed alone does not go back to the start of the line.
    const char* const lineEnd = options.takeKeys ? "\r\n" : "\n";
    std::string errorLine;   // the last MMBasic error the board printed
    bool endedAway = false;  // the session ended while waiting for the board to come back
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
        result = options.reconnect ? RunReconnecting(serial, *console, session, options, &endedAway)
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
            if (endedAway) {
                std::cerr << "tarnwick: the board did not come back on " << options.port << " within the --timeout of "
                          << std::chrono::duration<double>(options.timeLimit).count() << " s\n";
                return kExitError;
            }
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

#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "console/board_output.h"
#include "serial/serial_channel.h"

namespace tarnwick {

// The local end of a console session: the user's terminal (in raw mode, keys read one
// by one) or, for a script, only a screen to show the board's output on. Each platform
// supplies one (board_platform.h).
//
// Threads: the session's thread calls ReadKeys; the output pump's thread calls Show;
// Interrupt is called from either, and may come before ReadKeys is.
class LocalConsole {
public:
    enum class Read {
        Keys,         // `keys` holds what was typed
        Interrupted,  // Interrupt was called, or a stop signal came (StopSignal says which)
        Closed,       // no more input: the terminal is gone
    };
    virtual ~LocalConsole() = default;
    // Blocks until keys are typed, Interrupt is called or a stop signal comes. A console
    // that takes no keys only waits for the other two.
    virtual Read ReadKeys(std::string& keys) = 0;
    // Shows the board's bytes as they are; false when they could not be shown.
    virtual bool Show(std::string_view bytes) = 0;
    virtual void Interrupt() = 0;
    // The stop signal that came (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break
    // and a closed console window count as SIGINT, SIGBREAK and SIGTERM), or 0.
    virtual int StopSignal() const = 0;
};

enum class SessionEnd {
    Quit,           // Ctrl-] was typed
    Prompt,         // the board showed its prompt (endAtPrompt)
    TimedOut,       // the time limit passed
    PortLost,       // the port failed
    ConsoleClosed,  // the local terminal or output went away
    Signalled,      // a stop signal came: SessionResult::signal
    Faulted,        // the board printed a fault line (endAtFault)
};

struct SessionResult {
    SessionEnd end = SessionEnd::Quit;
    int signal = 0;
};

struct ConsoleSessionOptions {
    bool takeKeys = true;       // send what is typed to the board (a terminal); else only show
    BoardOutputOptions output;  // when to end without a key
    // Gets what the board sent, as it comes, before it is shown (--log).
    std::function<void(std::string_view)> log;
};

// Connects the board's console to the local one until one of the ends above: the board's
// output shown as it comes, the keys translated by KeyTranslator. The channel must be
// started.
SessionResult RunConsoleSession(SerialChannel& serial, LocalConsole& console, const ConsoleSessionOptions& options);

}  // namespace tarnwick

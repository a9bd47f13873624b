#pragma once
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "csub/fault_notes.h"
#include "serial/serial_channel.h"

namespace tarnwick::cli {

struct AttachOptions {
    std::string port;                        // for the messages
    bool takeKeys = true;                    // standard input is a terminal: keys go to the board, Ctrl-] ends
    bool endAtPrompt = false;                // end when the board shows its prompt "> " (a script's --monitor)
    std::chrono::milliseconds timeLimit{0};  // --timeout (zero: none)
    std::ostream* log = nullptr;             // --log: what the board sent
    const FaultNotes* faults = nullptr;      // what follows a fault line (none: nothing)
    // When the port goes away, wait for the same board and open it again with these
    // settings; without them a lost port ends (--no-reconnect, a script).
    std::optional<LineSettings> reconnect{};
};

// The board's console in this terminal (term, send --monitor) on a started channel,
// until Ctrl-], the prompt, the time limit, a lost port (unless it reconnects) or a stop
// signal. The terminal is put back on every way out; a stop signal then ends the program
// the signal's way. Returns the exit code: 0 for Ctrl-] and the prompt, 1 otherwise
// (said on stderr). A script's session (endAtPrompt) also ends with 1 at a fault line,
// and at the prompt after an MMBasic error, whose line then goes to stderr too.
int AttachConsole(SerialChannel& serial, const AttachOptions& options);

}  // namespace tarnwick::cli

#pragma once
#include <memory>
#include <string>

#include "console/console_session.h"
#include "console/save_watch.h"

// What each platform supplies to the board loop (posix/ and win32/).
namespace tarnwick::platform {

// While one lives, the stop signals (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C,
// Ctrl-Break and closing the console window) do not end the program at once: the first
// is recorded, puts a raw terminal back as it was, and wakes the waits of LocalConsole
// and of MakeChangeWaiter's waiter. A second one ends the program as the signal would.
// One at a time; the handlers there were before come back when it goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The signal that came, or 0 (see LocalConsole::StopSignal for the numbers).
    static int Caught();
    // Ends the program as the caught signal would have (the status a shell expects);
    // returns only when none was caught.
    static void Reraise();
};

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// The local console of a session. With `takeKeys` standard input must be a terminal:
// it goes into raw mode (on Windows: VT input and output) until the console goes, and is
// put back on every way out, a stop signal's included. Throws std::runtime_error when
// the terminal cannot be set.
std::unique_ptr<LocalConsole> MakeLocalConsole(bool takeKeys);

// Waits for changes to the file at `utf8Path` (the folder is watched, so that a new file
// renamed over it counts). Stop signals end its waits (StopSignals).
std::unique_ptr<ChangeWaiter> MakeChangeWaiter(const std::string& utf8Path);

// Sends this process's standard output and error, and so those of the programs it
// starts, to a temporary file until Finish, which puts them back and returns what was
// written. Throws std::runtime_error when they cannot be redirected.
class OutputCapture {
public:
    virtual ~OutputCapture() = default;
    virtual std::string Finish() = 0;
};
std::unique_ptr<OutputCapture> CaptureStandardOutput();

}  // namespace tarnwick::platform

#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/board_prompt.h"
#include "console/console_platform.h"
#include "serial/serial_channel.h"

namespace tarnwick::cli {

// --port and --baud of a command that talks to the board's prompt.
struct BoardLineOptions {
    std::string port;
    std::optional<std::int32_t> baud;
};
void AddBoardLineOptions(CLI::App* cmd, BoardLineOptions& options);

// What files, get, put and rm share: the port chosen as send and term choose it, Ctrl-C
// (and SIGTERM, SIGHUP) turned into a stop that every wait sees, and the board at its
// prompt before anything is typed.
class BoardConnection {
public:
    BoardConnection();
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;
    ~BoardConnection();

    // Opens the port and wakes the board; 0 once it shows its prompt, else the exit code
    // (the reason said on stderr: no port, a program running, no answer, Ctrl-C).
    int Open(const BoardLineOptions& options);

    BoardPrompt& Prompt() { return prompt_; }
    SerialChannel& Line() { return serial_; }
    const std::string& Port() const { return port_; }
    // A stop signal came.
    static bool Interrupted();
    // A command of ours was cut short (a stop, a time limit, a failed transfer): the board is
    // brought back to its prompt, or the user is told that it could not be.
    void Recover();
    // The exit code after a stop signal (said on stderr).
    int InterruptedExit(const std::string& what);
    // The board's own error lines, on stderr; the exit code.
    static int BoardSaid(const std::vector<std::string>& lines);

private:
    platform::StopSignals signals_;
    SerialChannel serial_;
    BoardPrompt prompt_;
    std::string port_;
};

// The CMM2 answers a CR with its prompt at once; a PicoMite's USB console a little later.
inline constexpr int kBoardWakeMs = 3000;

// Why nothing was typed to the board on `port`: it showed no prompt within kBoardWakeMs.
std::string NoPromptMessage(const std::string& port, std::int32_t baud);

// A name as it goes between the quotes of a command typed at the prompt; "" when it can,
// else why not.
std::string BoardNameProblem(const std::string& name);

}  // namespace tarnwick::cli

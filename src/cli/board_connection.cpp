/*
 * Takes a command from its --port and --baud options to a board that waits at its prompt. Open
 * settles the port and the baud rate, opens the line and wakes the prompt; a failure on the way
 * gives a message on stderr and a nonzero exit code. Recover works on the port that Open settled,
 * so it belongs after a successful Open. The remaining functions word what the user is told, or
 * check a name before it is typed.
 */
#include "cli/board_connection.h"

#include <iostream>

#include "cli/board_port.h"
#include "cli/cli_support.h"
#include "common/text.h"
#include "settings/settings.h"

namespace tarnwick::cli {

namespace {

constexpr int kRecoverMs = 3000;

}  // namespace

void AddBoardLineOptions(CLI::App* cmd, BoardLineOptions& options) {
    AddPortOption(cmd, options.port);
    AddBaudOption(cmd, options.baud);
}

// prompt_ is built from serial_, so the class has to declare serial_ before it. The check passed
// along lets a caught stop signal end the prompt's waits.
BoardConnection::BoardConnection()
    : serial_(platform::MakeSerialPort()), prompt_(serial_, [] { return Interrupted(); }) {}

BoardConnection::~BoardConnection() { serial_.Close(); }

bool BoardConnection::Interrupted() { return platform::StopSignals::Caught() != 0; }

int BoardConnection::Open(const BoardLineOptions& options) {
    SettingsRecord saved;  // built-in defaults when there is no settings file
    LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());
    const std::int32_t baud = options.baud.value_or(saved.baudRate);
    const PortChoice choice = ChooseBoardPort(options.port, saved.comPort);
    // ChooseBoardPort has already printed the reason, so only its exit code is passed on.
    if (choice.port.empty()) return choice.exitCode;
    port_ = choice.port;
    if (serial_.Open(port_, {.baudRate = static_cast<std::uint32_t>(baud)}) != SerialResult::Ok) {
        std::cerr << "tarnwick: the port " << port_ << " does not open: " << serial_.PortError() << "\n";
        return kExitError;
    }
    serial_.Start();
    switch (prompt_.Wake(kBoardWakeMs)) {
        case PromptEnd::Prompt: return kExitOk;
        case PromptEnd::Stopped: return InterruptedExit("before anything was typed");
        case PromptEnd::PortLost:
            std::cerr << "tarnwick: the port " << port_ << " failed: " << serial_.PortError() << "\n";
            return kExitError;
        case PromptEnd::TimedOut: break;
    }
    std::cerr << "tarnwick: " << NoPromptMessage(port_, baud) << "\n";
    return kExitError;
}

std::string NoPromptMessage(const std::string& port, std::int32_t baud) {
    return "the board on " + port + " shows no prompt \"> \": a program is running (or the board does not answer at " +
           std::to_string(baud) + " baud). Nothing was typed. Stop the program with Ctrl-C in 'tarnwick term --port " +
           port + "' and try again";
}

void BoardConnection::Recover() {
    // Nothing can be sent over a failed port, so neither the wait nor the message below would
    // help.
    if (serial_.PortFailed()) return;
    // Its own wait: the stop that brought us here must not cut this one short.
    BoardPrompt recovery(serial_, {});
    if (!recovery.Recover(kRecoverMs))
        std::cerr << "tarnwick: the board on " << port_ << " did not come back to its prompt: look at it with "
                  << "'tarnwick term --port " << port_ << "' (Ctrl-C there stops what runs)\n";
}

int BoardConnection::InterruptedExit(const std::string& what) {
    std::cerr << "tarnwick: interrupted " << what << "\n";
    // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus 2, the number of
    // SIGINT. It is returned whichever stop signal came.
    return 130;
}

int BoardConnection::BoardSaid(const std::vector<std::string>& lines) {
    std::cerr << "tarnwick: the board said:";
    if (lines.empty()) std::cerr << " (nothing)";
    // A single line follows the colon directly; with two or more, each starts on a line of its
    // own, indented by two spaces.
    for (const std::string& line : lines) std::cerr << (lines.size() == 1 ? " " : "\n  ") << Printable(line);
    std::cerr << "\n";
    return kExitError;
}

std::string BoardNameProblem(const std::string& name) {
    if (name.empty()) return "an empty name";
    for (const char c : name) {
        if (c == '"') return "a name with a double quote cannot be typed between the quotes of a command";
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there, and a
        // name with an accented letter would be refused as a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a name with a control character";
        if (c == '*' || c == '?') return "a name with * or ? is a pattern, not one file";
    }
    if (name.size() > 200) return "a name longer than 200 characters does not fit a console line";
    return "";
}

}  // namespace tarnwick::cli

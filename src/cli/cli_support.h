#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "common/error_reporter.h"

namespace tarnwick::cli {

// Exit codes of the tarnwick command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;  // an error message was shown (a file may still have been written)
inline constexpr int kExitUsage = 2;

// Prints each error message as it stands, as a line on stderr, and remembers that one came.
class StderrReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& message) override {
        std::cerr << message << "\n" << std::flush;
        ++count_;
    }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

// A usage problem found after parsing (a missing file, say): message and exit code 2.
struct UsageError {
    std::string message;
};

// Asks `question` on stderr and reads one line of standard input: true for "y" or "yes"
// in any case, false for anything else and for no answer at all.
bool UserSaysYes(const std::string& question);

// The folder of tarnwick's state for this user (console/sent_csubs.h), from the environment.
std::string UserStateFolder();

// --baud N, with the range a serial port runs at (the same rule as 'config set baud-rate').
void AddBaudOption(CLI::App* cmd, std::optional<std::int32_t>& baud);
// --no-reconnect of the commands that show the board's console in a terminal.
CLI::Option* AddNoReconnectFlag(CLI::App* cmd, bool& noReconnect);

}  // namespace tarnwick::cli

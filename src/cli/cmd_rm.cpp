// tarnwick rm NAME [--yes]: KILL "NAME" at the board's prompt. A deleted file cannot be
// had back, so a terminal is asked first; from a script --yes says it was meant.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/board_connection.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/text.h"

namespace tarnwick::cli {

namespace {

// Limits the wait for the prompt after KILL; the message on a timeout shows it in seconds.
constexpr int kKillLimitMs = 10000;

struct RmOptions {
    BoardLineOptions line;
    std::string name;
    bool yes = false;
};

// The name check and the question come before the port is opened, so a "no" or a bad name leaves
// the board alone.
int Rm(const RmOptions& options) {
    if (const std::string problem = BoardNameProblem(options.name); !problem.empty())
        throw UsageError{"rm " + options.name + ": " + problem};
    if (!options.yes) {
        // Without a terminal nobody can answer, so a script that lacks --yes gets a usage error
        // instead of a question.
        if (!platform::StandardInputIsTerminal())
            throw UsageError{"rm deletes " + options.name +
                             " for good and has no terminal to ask: give --yes to delete without asking"};
        if (!UserSaysYes("Delete " + Printable(options.name) + " on the board? [y/N] ")) {
            std::cerr << "tarnwick: nothing deleted\n";
            return kExitError;
        }
    }
    BoardConnection board;
    if (const int code = board.Open(options.line); code != kExitOk) return code;
    const PromptReply reply = board.Prompt().Run("KILL \"" + options.name + "\"", kKillLimitMs);
    // After an interrupt or a timeout KILL may still be under way, so Recover is called before
    // leaving. A lost port is just reported.
    switch (reply.end) {
        case PromptEnd::Prompt: break;
        case PromptEnd::Stopped:
            board.Recover();
            return board.InterruptedExit("after KILL was typed: " + options.name + " may be deleted or not");
        case PromptEnd::TimedOut:
            std::cerr << "tarnwick: KILL did not end within " << kKillLimitMs / 1000 << " s\n";
            board.Recover();
            return kExitError;
        case PromptEnd::PortLost:
            std::cerr << "tarnwick: the port " << board.Port() << " failed: " << board.Line().PortError() << "\n";
            return kExitError;
    }
    // KILL says nothing when it worked.
    if (!reply.lines.empty()) return BoardConnection::BoardSaid(reply.lines);
    std::cout << "Deleted " << Printable(options.name) << "\n";
    return kExitOk;
}

}  // namespace

void RegisterRm(CLI::App& app, int& exitCode) {
    // Shared with the callback, because parsing fills the fields after this function has returned.
    auto options = std::make_shared<RmOptions>();
    CLI::App* cmd = app.add_subcommand("rm", "Delete a file on the board (its KILL command)");
    cmd->add_option("NAME", options->name, "The file on the board's current drive")->required();
    cmd->add_flag("--yes", options->yes, "Delete without asking (needed when standard input is no terminal)");
    AddBoardLineOptions(cmd, options->line);
    cmd->callback([options, &exitCode] { exitCode = Rm(*options); });
}

}  // namespace tarnwick::cli

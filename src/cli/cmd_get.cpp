// tarnwick get NAME [DEST]: the board's XMODEM SEND "NAME" received here. The board sends
// whole 128-byte blocks, the last filled with zeros, and no length: a text file's zeros
// are that fill and are removed, a binary file's may be its own and are kept; either is
// said.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "cli/board_connection.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/paths.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "console/console_platform.h"
#include "console/prompt_detector.h"
#include "console/screen_lines.h"
#include "serial/xmodem_padding.h"
#include "serial/xmodem_receiver.h"

namespace tarnwick::cli {

namespace {

// The board refuses at once (no such file, no card) or waits for our NAK in silence.
constexpr int kRefusalMs = 500;
constexpr int kPromptAfterMs = 5000;

struct GetOptions {
    BoardLineOptions line;
    std::string name, destination;
    bool yes = false;  // replace the destination without asking
};

class MemorySink final : public XmodemSink {
public:
    bool Write(const std::uint8_t* data, std::size_t length) override {
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    std::string bytes;
};

// The board's folders are written with / or \; here only the file's own name counts.
std::string Destination(const GetOptions& options) {
    std::string own = FilePart(FilePart(options.name, '/'), '\\');
    if (options.destination.empty()) return own;
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(options.destination), ec))
        return Utf8FromPath(PathFromUtf8(options.destination) / PathFromUtf8(own));
    return options.destination;
}

std::string Why(XmodemReceiveEnd end) {
    switch (end) {
        case XmodemReceiveEnd::SenderCancelled: return "the board cancelled the transfer";
        case XmodemReceiveEnd::NoSender: return "the board sent no block after XMODEM SEND";
        case XmodemReceiveEnd::TooManyErrors: return "one block came damaged or not at all on every try";
        case XmodemReceiveEnd::OutOfSequence: return "a block came out of order";
        case XmodemReceiveEnd::PortLost: return "the port failed";
        case XmodemReceiveEnd::SinkFailed: return "the data could not be kept";
        default: return "the transfer did not end";
    }
}

int Get(const GetOptions& options) {
    if (const std::string problem = BoardNameProblem(options.name); !problem.empty())
        throw UsageError{"get " + options.name + ": " + problem};
    const std::string destination = Destination(options);
    if (FilePart(destination).empty()) throw UsageError{"get: " + destination + " names no file"};
    // A file of the same name here is the user's own (often the very file once put there,
    // without the board's zero fill): it is replaced only when that was meant.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(destination), ec)) && !options.yes) {
        if (!platform::StandardInputIsTerminal())
            throw UsageError{"get would replace " + destination +
                             ", which is there, and has no terminal to ask: give --yes to replace it, or another DEST"};
        if (!UserSaysYes("Replace " + destination + " with " + Printable(options.name) + " from the board? [y/N] ")) {
            std::cerr << "tarnwick: nothing fetched; " << destination << " is as it was\n";
            return kExitError;
        }
    }

    BoardConnection board;
    if (const int code = board.Open(options.line); code != kExitOk) return code;
    BoardPrompt& prompt = board.Prompt();
    if (!prompt.Type("XMODEM SEND \"" + options.name + "\"") || !prompt.SkipEcho(kRefusalMs * 4)) {
        std::cerr << "tarnwick: the board did not echo XMODEM SEND\n";
        board.Recover();
        return kExitError;
    }
    if (const PromptReply refusal = prompt.AwaitPrompt(kRefusalMs); refusal.end != PromptEnd::TimedOut) {
        if (refusal.end == PromptEnd::Prompt) return BoardConnection::BoardSaid(refusal.lines);
        board.Recover();
        return refusal.end == PromptEnd::Stopped ? board.InterruptedExit("before the transfer") : kExitError;
    }

    // A refusal that comes late (a slow card) ends the wait for the first block.
    PromptDetector late;
    ScreenLines lateLines;
    MemorySink sink;
    XmodemReceiver receiver(board.Line(), sink, [] { return BoardConnection::Interrupted(); });
    receiver.OnChatter([&](std::string_view bytes) {
        late.Feed(bytes);
        lateLines.Feed(bytes);
        return late.AtPrompt();
    });
    const XmodemReceiveOutcome outcome = receiver.Receive();
    switch (outcome.end) {
        case XmodemReceiveEnd::Received: break;
        case XmodemReceiveEnd::NotStarted: {
            // Our NAKs reached the prompt as keys: as many backspaces take them back.
            const std::string erase(outcome.naks, '\b');
            board.Line().Write(erase.data(), static_cast<std::uint32_t>(erase.size()));
            std::vector<std::string> said;
            for (const std::string& text : lateLines.Ended())
                if (!text.empty()) said.push_back(text);
            return BoardConnection::BoardSaid(said);
        }
        case XmodemReceiveEnd::Stopped:
            board.Recover();
            return board.InterruptedExit("during the transfer: " + destination + " was not written");
        default:
            std::cerr << "tarnwick: get " << Printable(options.name) << ": " << Why(outcome.end) << " after "
                      << outcome.blocks << " blocks; " << destination << " was not written\n";
            board.Recover();
            return kExitError;
    }
    prompt.AwaitPrompt(kPromptAfterMs);  // the board's prompt after the transfer

    std::string& bytes = sink.bytes;
    const XmodemPadding padding = JudgePadding(bytes);
    if (padding.text) bytes.resize(bytes.size() - padding.zeros);
    if (const ReplaceResult written = ReplaceFileContents(destination, bytes);
        written.status != ReplaceResult::Status::Replaced) {
        std::cerr << "tarnwick: " << destination << " cannot be written: " << written.reason << "\n";
        return kExitError;
    }
    std::cout << "Got " << Printable(options.name) << " into " << destination << " (" << bytes.size() << " bytes)\n";
    if (padding.zeros > 0) {
        if (padding.text)
            std::cout << "Removed the " << padding.zeros << " zero bytes that filled its last block (a text file; the "
                      << "board sends no length)\n";
        else
            std::cout << "Kept the " << padding.zeros << " zero bytes that end its last block: in a binary file "
                      << "they may be its own (the board sends no length)\n";
    }
    return kExitOk;
}

}  // namespace

void RegisterGet(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<GetOptions>();
    CLI::App* cmd = app.add_subcommand("get", "Fetch a file from the board (its XMODEM SEND)");
    cmd->add_option("NAME", options->name, "The file on the board's current drive")->required();
    cmd->add_option("DEST", options->destination, "Where it goes: a file or a folder (default: NAME, here)");
    cmd->add_flag("--yes", options->yes,
                  "Replace DEST without asking when it is there (needed when standard input is no terminal)");
    AddBoardLineOptions(cmd, options->line);
    cmd->footer("A text file loses the zeros that fill the last 128-byte block; a binary file keeps them.");
    cmd->callback([options, &exitCode] { exitCode = Get(*options); });
}

}  // namespace tarnwick::cli

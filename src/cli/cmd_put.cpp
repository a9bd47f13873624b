// tarnwick put FILE [NAME]: the board's XMODEM RECEIVE "NAME" fed with FILE by the sender
// SEND DATA uses. The board keeps every byte of every block: a file whose length is no
// multiple of 128 arrives with the zeros that fill its last block, and put says so
// (tarnwick get removes them again from a text file).
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/board_connection.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/paths.h"
#include "common/text.h"
#include "console/prompt_detector.h"
#include "console/screen_lines.h"
#include "serial/xmodem_sender.h"

namespace tarnwick::cli {

namespace {

// The board's receiver asks with NAK at once, and again every 2 s.
constexpr int kReceiverMs = 5000;
// After the EOT the board waits for 1.5 s of quiet before its ACK and its prompt.
constexpr int kPromptAfterMs = 5000;

// An empty name means that the board's file is called like FILE, without its folders.
struct PutOptions {
    BoardLineOptions line;
    std::string file, name;
};

class FileSource final : public XmodemSource {
public:
    explicit FileSource(const std::string& path) : in_(PathFromUtf8(path), std::ios::binary) {}
    bool IsOpen() const { return in_.is_open(); }
    // Reading past the end sets the stream's fail bit but not its bad bit, so a short last piece
    // is handed over with its real length and the next call gives 0. nullopt is kept for a true
    // read error.
    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t max) override {
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(max));
        if (in_.bad()) return std::nullopt;
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::ifstream in_;
};

enum class Receiver { Asked, Refused, Silent, Stopped, PortLost };

// Between XMODEM RECEIVE and the first NAK: the board's refusal ends with its prompt.
Receiver AwaitReceiver(SerialChannel& line, std::vector<std::string>& said) {
    PromptDetector prompt;
    ScreenLines screen;
    // One limit for the whole wait, not renewed by incoming bytes. With requests at 0, 2 and 4 s,
    // 5 s leaves room for two lost ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiverMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (BoardConnection::Interrupted()) return Receiver::Stopped;
        std::string got;
        // Takes one byte at a time, so nothing after the NAK is swallowed here that belongs to the
        // transfer. The 100 ms limit also sets how soon an interrupt is noticed.
        const SerialResult read = line.ReadCount(got, 1, 100);
        if (read == SerialResult::PortFailed) return Receiver::PortLost;
        if (read != SerialResult::Ok) {
            // The prompt is looked for only when the line has gone quiet, because text that looks
            // like a prompt may have more behind it. Without a prompt the wait goes on until the
            // deadline.
            if (!prompt.AtPrompt()) continue;
            for (const std::string& text : screen.Ended())
                if (!text.empty()) said.push_back(text);
            return Receiver::Refused;
        }
        if (static_cast<std::uint8_t>(got[0]) == kNak) return Receiver::Asked;
        prompt.Feed(got);
        screen.Feed(got);
    }
    return Receiver::Silent;
}

// Put deals with Stopped and Delivered itself, so this words the remaining ends. The text is set
// in the middle of a sentence, hence no capital and no full stop.
std::string Why(const XmodemOutcome& outcome) {
    switch (outcome.end) {
        case XmodemEnd::CancelledAtStart:
        case XmodemEnd::CancelledInBlocks: return "the board cancelled the transfer";
        case XmodemEnd::NoReceiver: return "the board's receiver never took a block";
        case XmodemEnd::NotStarted: return "the board's receiver did not answer";
        case XmodemEnd::Rejected:
            return "the board refused block " + std::to_string(outcome.block) + " " + std::to_string(outcome.refusals) +
                   " times";
        case XmodemEnd::NoAnswer: return "block " + std::to_string(outcome.block) + " got no answer";
        case XmodemEnd::PortLost: return "the port failed";
        case XmodemEnd::SourceFailed: return "the file could not be read";
        default: return "the transfer did not end";
    }
}

// The file and the name are checked before the port is opened, so a typing error does not disturb
// the board.
int Put(const PutOptions& options) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(options.file), ec))
        throw UsageError{"put: no such file: " + options.file};
    const std::string name = options.name.empty() ? FilePart(options.file) : options.name;
    if (const std::string problem = BoardNameProblem(name); !problem.empty())
        throw UsageError{"put " + name + ": " + problem};
    const std::uint64_t size = std::filesystem::file_size(PathFromUtf8(options.file), ec);
    FileSource source(options.file);
    // Covers both a size that could not be read and a file that could not be opened. The size is
    // used just for the report at the end.
    if (ec || !source.IsOpen()) {
        std::cerr << "tarnwick: " << options.file << " cannot be read\n";
        return kExitError;
    }

    BoardConnection board;
    if (const int code = board.Open(options.line); code != kExitOk) return code;
    BoardPrompt& prompt = board.Prompt();
    // The echo has to be read away first; otherwise AwaitReceiver would take the typed command for
    // something the board said.
    if (!prompt.Type("XMODEM RECEIVE \"" + name + "\"") || !prompt.SkipEcho(2000)) {
        std::cerr << "tarnwick: the board did not echo XMODEM RECEIVE\n";
        board.Recover();
        return kExitError;
    }
    std::vector<std::string> said;
    // Recover is called where the board may still be waiting in its receiver. After a refusal it
    // is back at its prompt, and with the port lost there is nothing to talk to.
    switch (AwaitReceiver(board.Line(), said)) {
        case Receiver::Asked: break;
        case Receiver::Refused: return BoardConnection::BoardSaid(said);
        case Receiver::Stopped: board.Recover(); return board.InterruptedExit("before the transfer");
        case Receiver::PortLost:
            std::cerr << "tarnwick: the port " << board.Port() << " failed: " << board.Line().PortError() << "\n";
            return kExitError;
        case Receiver::Silent:
            std::cerr << "tarnwick: the board started no receiver after XMODEM RECEIVE (no NAK within "
                      << kReceiverMs / 1000 << " s)\n";
            board.Recover();
            return kExitError;
    }
    XmodemSender sender(board.Line(), source, [] { return BoardConnection::Interrupted(); }, {});
    const XmodemOutcome outcome = sender.Send(true);
    // An interrupt is separated from the failures because it has its own exit code and message. In
    // both cases the board may hold part of the file, which the user is told.
    if (outcome.end == XmodemEnd::Stopped) {
        board.Recover();
        return board.InterruptedExit("during the transfer: the board's " + name + " is incomplete");
    }
    if (outcome.end != XmodemEnd::Delivered) {
        std::cerr << "tarnwick: put " << options.file << ": " << Why(outcome) << "; the board's " << name
                  << " is incomplete\n";
        board.Recover();
        return kExitError;
    }
    // The file is delivered by now, so the result of this wait does not change the exit code. It
    // gives the board time to finish before the connection is closed.
    prompt.AwaitPrompt(kPromptAfterMs);
    std::cout << "Put " << options.file << " on the board as " << Printable(name) << " (" << size << " bytes)\n";
    // For 300 bytes, 300 % 128 is 44, so 84 zeros follow and the board holds 384. The outer % 128
    // turns the 128 of an exact multiple into 0, so 256 bytes or an empty file print nothing here.
    if (const std::uint64_t fill = (128 - size % 128) % 128; fill > 0)
        std::cout << "The board keeps the " << fill << " zero bytes that fill the last 128-byte block: its "
                  << Printable(name) << " holds " << size + fill << " bytes (tarnwick get removes them from a text "
                  << "file)\n";
    return kExitOk;
}

}  // namespace

void RegisterPut(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PutOptions>();
    CLI::App* cmd = app.add_subcommand("put", "Store a file on the board (its XMODEM RECEIVE)");
    cmd->add_option("FILE", options->file, "The file to send")->required();
    cmd->add_option("NAME", options->name, "Its name on the board's current drive (default: FILE's name)");
    AddBoardLineOptions(cmd, options->line);
    cmd->footer("The board keeps the zeros that fill the last 128-byte block; a file there is replaced.");
    cmd->callback([options, &exitCode] { exitCode = Put(*options); });
}

}  // namespace tarnwick::cli

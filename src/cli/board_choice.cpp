/*
 * Settles which board a command works for and which compiler options go with it. A name given with
 * --board is checked while the command line is parsed; without one, ChosenBoard turns to the board
 * file, which SaveBoard writes, ForgetBoard removes and SavedBoardName reads. Nothing is cached
 * between calls, so a lookup sees the file as it is at that moment. CompilerOptionsFor picks the
 * options for the board, and WarnAboutOtherCore compares options with the board's core.
 */
#include "cli/board_choice.h"

#include <filesystem>
#include <iostream>

#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "platform/platform.h"
#include "toolchain/option_defaults.h"

namespace tarnwick::cli {
namespace {

// A board name is a word of a few letters: a longer file is none.
constexpr std::uint64_t kLongestBoardFile = 64;

std::string BoardFilePath(const std::string& folder = "") {
    return (folder.empty() ? platform::CurrentFolder() : folder) + kBoardFileName;
}

std::string NoBoard(const std::string& name) {
    return "no board named \"" + name + "\" (there are " + BoardNames() + ")";
}

}  // namespace

void AddBoardOption(CLI::App* cmd, std::string& board) {
    // CLI11 takes an empty string from the check as approval and other text as the error to show.
    cmd->add_option("--board", board,
                    "The board the CSUB is for: " + BoardNames() +
                        " (the RP2040 PicoMite) (default: the board saved "
                        "with 'tarnwick config set board', else cmm2)")
        ->check([](const std::string& name) { return FindBoard(name) ? std::string() : NoBoard(name); });
}

Expected<std::string> SavedBoardName() {
    const std::string path = BoardFilePath();
    std::error_code ec;
    // exists gives false on an error as well, so a path whose state cannot be found out counts as
    // no board saved.
    if (!std::filesystem::exists(PathFromUtf8(path), ec)) return std::string();
    const std::string mend = ": mend it with 'tarnwick config set board NAME' (" + BoardNames() + ")";
    FileBytes bytes;
    const ReadStatus status = ReadWholeFile(path, bytes, kLongestBoardFile);
    if (status != ReadStatus::Ok) {
        return Error{path + (status == ReadStatus::TooLarge ? " is too long for a board's name" : " cannot be read") +
                     mend};
    }
    // SaveBoard ends the name with a newline, and an editor may leave "\r\n" or spaces. Only the
    // end is trimmed: a space before the name stays part of it.
    std::string name(bytes.View());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (!FindBoard(name)) {
        bool printable = true;
        // The contents are quoted in the message only when they are plain ASCII text, so that
        // control bytes do not reach the terminal. A byte order mark, for instance, fails at its
        // first byte, 0xEF.
        for (unsigned char c : name) printable = printable && c >= 0x20 && c < 0x7F;
        return Error{path + (printable ? " names no board (\"" + name + "\")" : " holds no board's name") + mend};
    }
    return name;
}

const Board* ChosenBoard(const std::string& given) {
    if (!given.empty()) return FindBoard(given);
    const Expected<std::string> saved = SavedBoardName();
    if (!saved) {
        std::cerr << "tarnwick: " << saved.Error().message << "\n";
        return nullptr;
    }
    // A name that is not empty has already passed FindBoard in SavedBoardName, so this second
    // search finds it.
    return saved->empty() ? &BoardById(BoardId::Cmm2) : FindBoard(*saved);
}

std::string HowBoardChosen(const std::string& given) {
    if (!given.empty()) return "--board " + given;
    const Expected<std::string> saved = SavedBoardName();
    // A board file that cannot be used reads as none saved here, without a message; ChosenBoard is
    // the one that reports it.
    return saved && !saved->empty() ? "the board saved for this folder" : "no --board and none saved";
}

Status SaveBoard(const Board& board, const std::string& folder) {
    const ReplaceResult result = ReplaceFileContents(BoardFilePath(folder), std::string(board.name) + "\n");
    if (result.status != ReplaceResult::Status::Replaced) return Error{result.reason};
    return {};
}

Status ForgetBoard() {
    std::error_code ec;
    // Removing a file that is not there is no error, so forgetting succeeds when no board was
    // saved.
    std::filesystem::remove(PathFromUtf8(BoardFilePath()), ec);
    if (ec) return Error{ec.message()};
    return {};
}

std::string CompilerOptionsFor(const Board& board, const std::optional<std::string>& given,
                               const std::optional<std::string>& saved) {
    if (given) return *given;
    // Saved options equal to the defaults give way to the board's own, even if they were saved on
    // purpose. Options given on the command line count whatever they say, even when empty.
    if (saved && *saved != kDefaultCompilerOptions) return *saved;
    return board.compilerOptions;
}

void WarnAboutOtherCore(const Board& board, const std::string& options, bool saved) {
    const std::string cpu = CpuOfOptions(options);
    // Without a core in the options there is nothing to compare, so no warning is given. The names
    // are compared as text: cortex-m0 and cortex-m0plus count as different cores.
    if (cpu.empty() || cpu == board.cpu) return;
    std::cerr << "warning: the " << (saved ? "saved " : "") << "compiler options build for -mcpu=" << cpu
              << ", not for the " << board.coreName << " of " << board.title << " (-mcpu=" << board.cpu << ")"
              << (saved ? "; 'tarnwick config reset compiler-options' lets the board's own options count" : "") << "\n";
}

}  // namespace tarnwick::cli

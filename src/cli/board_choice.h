#pragma once
// --board on the commands that make, run, send or look up a CSUB, and the board saved for
// the working folder. merge, join, run, send and where take it through these functions;
// a command added later (watch) takes it the same way: AddBoardOption when it is
// registered, ChosenBoard when it runs.
//
// The board is saved in a file of the command line's own, "TarnwickBoard.txt" beside
// "KVELLConfig.txt": the Windows tool reads and writes that file as exactly ten lines and
// stays a CMM2 tool, so a board line in it would be lost (or break the file) the next time
// the tool saves. The file holds one line, the board's name.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "common/board.h"
#include "common/expected.h"

namespace tarnwick::cli {

inline constexpr const char* kBoardFileName = "TarnwickBoard.txt";

// Adds --board NAME (cmm2, picomite, picomite-rp2350); a name that is no board is a usage
// error that lists them.
void AddBoardOption(CLI::App* cmd, std::string& board);

// The board: the one given (a name AddBoardOption checked), else the saved one, else the
// CMM2. nullptr, with a line on stderr, when the saved file names no board.
const Board* ChosenBoard(const std::string& given);

// Where ChosenBoard's board came from, for messages: "--board picomite", "the board saved
// for this folder", "no --board and none saved".
std::string HowBoardChosen(const std::string& given);

// The saved board's name, "" when none is saved; an error that names the file when it is
// there and names no board.
Expected<std::string> SavedBoardName();
// Saves the board for this folder (the whole file or nothing), or forgets it: no file is
// the CMM2. The error is the system's reason when the file cannot be written or removed.
// `folder` (with a trailing separator): another folder than the working one.
Status SaveBoard(const Board& board, const std::string& folder = "");
Status ForgetBoard();

// The compiler options for a build: those given on the command line, else the saved ones
// when they differ from the CMM2's built-in defaults (the settings file always holds
// options, so its defaults say nothing about the board), else the board's own.
std::string CompilerOptionsFor(const Board& board, const std::optional<std::string>& given,
                               const std::optional<std::string>& saved);

// A "warning:" line on stderr when the options build for another core than the board's
// (-mcpu=cortex-m7 for the PicoMite, say): the CSUB would then fault or do wrong on it.
// `saved`: the options are the saved ones, not given on the command line.
void WarnAboutOtherCore(const Board& board, const std::string& options, bool saved);

}  // namespace tarnwick::cli

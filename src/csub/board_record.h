#pragma once
// The board a .bas file was built for, recorded in a comment line of its own that the
// command line adds after the file's first line: "' Built by tarnwick for board picomite
// (the PicoMite)". MMBasic and the .bas readers pass over it as over any comment; send
// reads it, to warn when the board on the port is another. (The Windows tool, a CMM2
// tool, writes its files without it.)
#include <string>
#include <string_view>

#include "common/board.h"

namespace tarnwick {

// "' Built by tarnwick for board picomite (the PicoMite)", without a line end.
std::string BoardRecordLine(const Board& board);

// `basText` with BoardRecordLine after its first line, ended as that line is (CR LF in a
// file the conversion wrote); a text that already records a board has its line replaced.
std::string WithBoardRecord(std::string_view basText, const Board& board);

// The board the text records, from its lines before the first CSUB line; nullptr when it
// records none (a file of the Windows tool, an older one) or a board of no known name.
const Board* RecordedBoard(std::string_view basText);

}  // namespace tarnwick

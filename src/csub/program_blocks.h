#pragma once
// A BASIC program that carries CSUB blocks among its own lines, and fresh blocks put into
// it: each block of the program that has a new version is swapped for it line for line,
// and the program's other bytes (its code, comments, blank lines, line ends) stay as the
// user wrote them, so that the file can be edited on both sides.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Where one CSUB block lies in a text.
struct CsubBlockSpan {
    std::string name;           // as written on its CSUB line
    int line = 0;               // 1-based line of "CSUB name"
    int lineCount = 0;          // lines from "CSUB name" to "END CSUB", both counted
    std::size_t begin = 0;      // offset of the first byte of the CSUB line
    std::size_t end = 0;        // offset past the END CSUB line's line end (or the text's end)
    std::size_t leadBegin = 0;  // offset of the comment lines right above the CSUB line (begin when none)
};

// Every block of a .bas text, in file order. Throws CsubSourceError, naming the line, for
// what MMBasic would not load or what could not be replaced safely: a CSUB with no END
// CSUB before the next CSUB or the end of the text, an END CSUB outside any block, and a
// second block whose name differs from an earlier one's only in case (or not at all).
std::vector<CsubBlockSpan> LocateCsubBlocks(std::string_view text);

// One block put into a program.
struct CsubBlockChange {
    std::string name;  // as the new block writes it
    int oldLines = 0;  // 0: the block was added
    int newLines = 0;
};

struct ProgramWithBlocks {
    std::string text;
    std::vector<CsubBlockChange> changes;  // the replaced blocks, then the added ones, each in file order
};

// `program` with every block of `csubText` in it: in a block of the same name (in any
// case) the lines between its CSUB line and its END CSUB line are replaced by the new
// block's, written with the line end of its CSUB line; those two lines stay as the
// program has them (the CSUB line may declare the parameters' types). A block the
// program lacks is added at the end, with the comment lines right above it in
// `csubText` (its call format) and the program's line ends, after an empty line. Throws
// CsubSourceError for a malformed program or CSUB text, naming the line, and for a CSUB
// text without blocks.
ProgramWithBlocks PutCsubBlocksIntoProgram(std::string_view program, std::string_view csubText);

// "replaced CSUB BLINK (12 → 14 lines), added CSUB FADE".
std::string DescribeCsubBlockChanges(const std::vector<CsubBlockChange>& changes);

}  // namespace tarnwick

#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A .bas text that does not hold what was asked for, or holds a malformed block.
class CsubSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A "'name" comment line inside a block: the function whose words follow it.
struct CsubFunctionMark {
    std::string name;
    std::uint32_t wordIndex = 0;  // index in CsubBlock::words of the function's first word
};

// One CSUB ... END CSUB block as MMBasic loads it.
struct CsubBlock {
    std::string name;
    std::vector<std::uint32_t> words;  // words[0] is the entry offset, in words from words[1]
    std::vector<CsubFunctionMark> functions;
    bool hasCallFormat = false;
    std::string callFormatTypes;  // e.g. "INTEGER, FLOAT"; may be empty (no arguments)
    int line = 0;                 // 1-based line of "CSUB name"

    // The function that holds word index i ("" when the block has no marks before it).
    std::string FunctionAt(std::uint32_t wordIndex) const;
};

// Every CSUB block of a .bas text, in file order. The call-format comment of a block is
// the one written on its own "CSUB" line, else the nearest one before the block that
// names it, else the first one after it; the types given on the "CSUB" line itself
// ("CSUB NAME INTEGER, FLOAT") take the place of a comment. Throws CsubSourceError for a
// word that is not hexadecimal or a block without "END CSUB".
std::vector<CsubBlock> ParseCsubBlocks(std::string_view basText);

// The name of a "CSUB name ..." line (the keyword in any case, white space around it);
// nothing for any other line. A block is told by its lines alone: MMBasic reads them so.
std::optional<std::string> CsubLineName(std::string_view line);
// Whether the line is "END CSUB" (any case, any spacing, a comment after it allowed).
bool IsEndCsubLine(std::string_view line);

// The first block, or the one named name (compared without regard to case, as MMBasic
// does). Throws CsubSourceError when there is none.
const CsubBlock& SelectBlock(const std::vector<CsubBlock>& blocks, const std::string& name);

}  // namespace tarnwick

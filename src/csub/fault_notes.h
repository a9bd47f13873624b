#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csub/bas_blocks.h"
#include "csub/csub_address.h"

namespace tarnwick {

// What the console adds after a PicoMite's fault line: where its PC and LR lie in the
// CSUB sent last, as `tarnwick where` tells it. Where the CSUB sits on the board is only
// known when the user says (PEEK(CFUNADDR name)): without it no offset is given, since
// any would be a guess.
class FaultNotes {
public:
    // `csubPath`: the <name>_CSub.bas sent last ("" when none is known); `base`: where
    // its CSUB's first word is on the board; `lines`: finds the source line of an address
    // (none: no line is looked for).
    FaultNotes(std::string csubPath, std::optional<std::uint32_t> base, SourceLineFinder lines = {});
    // The name of the file's CSUB when it holds one alone (the one faults are placed in), else "".
    std::string OnlyCsubName() const { return blocks_.size() == 1 ? blocks_.front().name : ""; }
    // The lines to show after the fault line (without line ends).
    std::vector<std::string> Describe(std::uint32_t pc, std::uint32_t lr) const;

private:
    std::string Place(const char* what, std::uint32_t address, const CsubBlock& block) const;

    std::string csubPath_, elfPath_, readProblem_;
    SourceLineFinder lines_;
    std::optional<std::uint32_t> base_;
    std::vector<CsubBlock> blocks_;
};

}  // namespace tarnwick

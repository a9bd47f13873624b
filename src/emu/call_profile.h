#pragma once
// Where a CSUB's time went: the instructions each function and each source line executed,
// their cycles estimated with the board's core model (board_clock.h), and the firmware's
// routines called. Built from a run made with RunOptions::profile.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/board.h"
#include "csub/bas_blocks.h"
#include "emu/csub_emulator.h"

namespace tarnwick::emu {

struct ProfileEntry {
    std::string name;  // a function, or "FILE:LINE"
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
};

struct CallProfile {
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
    std::uint32_t clockHz = 0;
    std::vector<ProfileEntry> functions;                               // the most cycles first
    std::vector<ProfileEntry> lines;                                   // likewise; empty without line information
    std::vector<std::pair<std::string, std::uint64_t>> firmwareCalls;  // the most calls first
};

// The source line ("FILE:LINE", "" when not known) of each instruction address of the
// loaded CSUB, asked for all of them at once.
using SourceLinesOf = std::function<std::vector<std::string>(const std::vector<std::uint32_t>& addresses)>;

// `block` is the CSUB that ran; `lines` may be empty (no lines are given then). The cycles
// are those of --timing's core model (board_clock.h: close on the Cortex-M0+, an estimate
// on the others), but for the single-cycle I/O's faster loads and stores.
CallProfile BuildProfile(const RunResult& run, const CsubBlock& block, BoardCore core, const SourceLinesOf& lines);

// The profile as a person reads it: totals, then the functions, the lines (at most
// `maxLines`) and the firmware's routines, each as a table.
std::string ProfileText(const CallProfile& profile, std::size_t maxLines = 20);
// The same as one JSON object.
std::string ProfileJson(const CallProfile& profile);

}  // namespace tarnwick::emu

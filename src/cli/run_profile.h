#pragma once
// tarnwick run --profile: the profile of the call, its source lines from the ELF file the
// CSUB was made from (when it has line information) through the toolchain's addr2line.
#include <ostream>
#include <string>

#include "common/board.h"
#include "csub/bas_blocks.h"
#include "emu/csub_emulator.h"

namespace tarnwick::cli {

// `basPath` is the .bas file the CSUB came from: the ELF file beside it gives the lines.
void PrintProfile(std::ostream& out, const CsubBlock& block, const emu::RunResult& run, const Board& board,
                  const std::string& basPath, const std::string& toolchain, bool json);

}  // namespace tarnwick::cli

#pragma once
// The direct branches of Thumb code that can leave a function, read from its bytes.
// One decoder for everything that follows calls: the branch check, the helpers MERGE
// writes and the JOIN blocks that are linked with what they call.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "csub/elf_image.h"

namespace tarnwick {

enum class BranchKind {
    Bl,   // BL: a call
    Blx,  // BLX (immediate): a call into ARM code
    BW,   // B.W, conditional or not: a jump, such as a tail call
    B,    // 16-bit B, conditional or not: a short jump (libgcc's routines tail-call their neighbours so)
};

struct ThumbBranch {
    std::uint32_t at = 0;      // address of the instruction
    std::uint32_t target = 0;  // where it goes, without the Thumb bit
    BranchKind kind = BranchKind::Bl;
};

// "BL", "BLX", "B.W" or "B".
const char* BranchName(BranchKind kind);

// The direct branches (BL, BLX immediate, B.W and the 16-bit B) of the code at
// [address, address + size). `code` holds the bytes from `address` on; decoding stops
// where they end. The mapping symbols (by address, as ElfImage::MappingSymbols gives
// them) tell Thumb code from ARM code and literal data: only Thumb code is decoded, so a
// literal pool is never read as instructions, and without mapping symbols nothing is.
// Branches through a register (BX, BLX Rm, a load into pc) have no target to read.
std::vector<ThumbBranch> FindThumbBranches(std::span<const MappingSymbol> mapping, std::uint32_t address,
                                           std::uint32_t size, std::span<const std::uint8_t> code);

// The direct branch at `at`, whose bytes `code` begins with; nullopt when the
// instruction there is none. For a place the linker named (a branch relocation), where
// there is no doubt that an instruction lies there.
std::optional<ThumbBranch> ThumbBranchAt(std::uint32_t at, std::span<const std::uint8_t> code);

}  // namespace tarnwick

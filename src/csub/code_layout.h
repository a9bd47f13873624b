#pragma once
// The code section of a linked ELF file as the linker laid it out: its functions in
// address order, each reaching to the next, and the calls between them. MERGE uses it to
// write what the written functions call; a JOIN block linked on its own is cut into its
// functions with it.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "csub/elf_image.h"
#include "csub/thumb_branches.h"

namespace tarnwick {

// One function of the code section. Functions sharing an address (aliases such as
// __aeabi_idiv0 and __aeabi_ldiv0) or lying inside another are one; the bytes up to the
// next function belong to it, so that the functions together cover the code from the
// first one to the section's end without a gap.
struct CodeFunction {
    std::uint32_t address = 0;  // without the Thumb bit
    std::uint32_t end = 0;      // the next function's address, or the section's end
    std::uint32_t symbol = 0;   // the symbol that names it: of those at its address, the
                                // first in the table among those with the largest size
    std::uint32_t Bytes() const { return end - address; }
};

class CodeLayout {
public:
    // Empty when the file has no code section or no symbol names.
    explicit CodeLayout(const ElfImage& image);

    const std::vector<CodeFunction>& Functions() const { return functions_; }
    std::uint32_t SectionAddress() const { return sectionAddress_; }
    // The function whose bytes hold `address`; nullptr when none does.
    const CodeFunction* FunctionAt(std::uint32_t address) const;
    // False without mapping symbols: code cannot be told from data, and no call is found.
    bool CanDecode() const { return !mapping_.empty(); }
    // The direct branches (BL, BLX, B.W) of the code at [address, address + size).
    std::vector<ThumbBranch> Branches(std::uint32_t address, std::uint32_t size) const;

    // Every function that the code at `ranges` ([begin, end) address pairs) reaches with
    // a direct branch, directly or through functions it reaches in turn, in address
    // order; those whose address lies inside one of the ranges are not listed.
    std::vector<CodeFunction> ReachedFrom(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) const;

    // The section's bytes from `address` on; empty outside it.
    std::span<const std::uint8_t> CodeFrom(std::uint32_t address) const;
    // Where `address` lies in the file.
    std::uint64_t FileOffset(std::uint32_t address) const;

private:
    std::uint32_t sectionAddress_ = 0;
    std::uint32_t sectionEnd_ = 0;
    std::uint32_t sectionOffset_ = 0;
    std::span<const std::uint8_t> code_;
    std::vector<MappingSymbol> mapping_;
    std::vector<CodeFunction> functions_;
};

}  // namespace tarnwick

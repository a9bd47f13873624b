#pragma once
// The code section of a linked ELF file as the linker laid it out: its functions in
// address order, each reaching to the next. MERGE writes stretches of it; a JOIN block
// linked on its own is cut into its functions with it.
#include <cstdint>
#include <span>
#include <vector>

#include "csub/elf_image.h"
#include "csub/thumb_branches.h"

namespace tarnwick {

// One function of the code section. Functions sharing an address (aliases such as
// __aeabi_idiv0 and __aeabi_ldiv0, or gcc's fact.localalias beside fact) or lying inside
// another are one; the bytes up to the next function belong to it, so that the functions
// together cover the code from the first one to the section's end without a gap.
struct CodeFunction {
    // Where its code begins: its address, or before it where hand-written code puts part
    // of a routine ahead of its entry (newlib's strcmp for the M7 branches back to 8 bytes
    // before its symbol). Such code starts with a mapping symbol of its own, after the
    // end of the function before.
    std::uint32_t begin = 0;
    std::uint32_t address = 0;  // the entry, without the Thumb bit
    std::uint32_t end = 0;      // where the next function begins, or the section's end
    std::uint32_t symbol = 0;   // the symbol that names it: of those at its address the
                                // largest, then a global one before a weak and a local
                                // one, then the first in the table
    std::uint32_t Bytes() const { return end - begin; }
};

class CodeLayout {
public:
    // Empty when the file has no code section or no symbol names.
    explicit CodeLayout(const ElfImage& image);

    const std::vector<CodeFunction>& Functions() const { return functions_; }
    std::uint32_t SectionAddress() const { return sectionAddress_; }
    std::uint32_t SectionEnd() const { return sectionEnd_; }
    // The function whose bytes hold `address`; nullptr when none does.
    const CodeFunction* FunctionAt(std::uint32_t address) const;
    // The direct branches (BL, BLX, B.W, B) of the code at [address, address + size).
    std::vector<ThumbBranch> Branches(std::uint32_t address, std::uint32_t size) const;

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

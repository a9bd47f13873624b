#pragma once
// What a conversion wrote, for the checks that run after it: they read this record and
// the ELF image, never the converter. The record views the image's bytes and names (and
// the conversion's CSUB name): it is valid while the image and the conversion are.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "csub/address_ranges.h"

namespace tarnwick {

class ElfImage;

// How the functions are laid out in the .bas file.
enum class Layout {
    Merge = 1,  // one CSUB holding every function, entered at main
    Join = 2,   // one CSUB per function, named after it; main is left out
};

struct WrittenFunction {
    std::string_view name;
    std::uint32_t address = 0;  // st_value without the Thumb bit
    // st_size; for code written because a written function calls it, the bytes up to the
    // next function (a library routine in assembler may have no size of its own)
    std::uint32_t size = 0;
    std::span<const std::uint8_t> code;  // the bytes of its words, whole words (a view of the ELF image)

    std::uint32_t ByteCount() const { return static_cast<std::uint32_t>(code.size()); }
    std::uint32_t WordCount() const { return ByteCount() / 4; }
    // Word i as written: 4 bytes little-endian.
    std::uint32_t Word(std::size_t i) const {
        return static_cast<std::uint32_t>(code[4 * i]) | static_cast<std::uint32_t>(code[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(code[4 * i + 2]) << 16 | static_cast<std::uint32_t>(code[4 * i + 3]) << 24;
    }
};

// Read-only data that follows a block's code words (string literals, const tables,
// gcc's switch tables): the bytes from the end of the code to the end of the last
// read-only section, by address, so that each lies at the offset from the code that the
// linker gave it and every PC-relative reference holds wherever the board puts the CSUB.
struct WrittenData {
    std::uint32_t address = 0;        // linked address of the first byte: where the code words end
    std::vector<std::uint8_t> bytes;  // whole words; zero where no section lies

    bool Empty() const { return bytes.empty(); }
    std::uint32_t WordCount() const { return static_cast<std::uint32_t>(bytes.size() / 4); }
};

// The comment line's name for the data in the text, after the last function.
inline constexpr std::string_view kDataMark = ".rodata";

// One CSUB ... END CSUB block: in MERGE the only one, in JOIN one per function.
struct WrittenBlock {
    std::string_view name;
    std::vector<WrittenFunction> functions{};  // in the order their words follow each other
    // The ELF file that the functions' code and addresses come from when it is not the
    // one converted: a JOIN block linked on its own with what it calls (owned by the
    // conversion). nullptr: the converted file.
    const ElfImage* image = nullptr;
    WrittenData data{};  // empty when the code reaches none
    // The code the block's entry can reach, where that is known exactly (the linker's
    // relocations and a section of its own for each function); what lies outside it is
    // written only to keep the rest at its linked offsets, and can never run. nullopt:
    // all of it may run.
    std::optional<AddressRanges> runs{};
};

struct WrittenCsub {
    Layout layout = Layout::Merge;
    std::vector<WrittenBlock> blocks;

    std::size_t FunctionCount() const {
        std::size_t n = 0;
        for (const WrittenBlock& b : blocks) n += b.functions.size();
        return n;
    }
};

}  // namespace tarnwick

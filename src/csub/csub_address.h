#pragma once
// Where an address on the board lies in a CSUB: the function and offset from the .bas
// file's marks and, from the ELF file the CSUB was made from, the section and the source
// line. One answer for `tarnwick where`, the fault lines the console shows, and whatever
// else places a board's address (an editor's plug-in).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "csub/bas_blocks.h"
#include "csub/elf_image.h"

namespace tarnwick {

// What is known of an address on the board inside a CSUB whose first word is at `base`:
// the function and offset from the .bas file's marks, and from the ELF file it was made
// from, the section and the source line. One answer for `tarnwick where` and for the
// fault lines the console shows.
struct CsubAddress {
    std::uint32_t address = 0;  // the instruction's: a return address's Thumb bit taken off
    bool thumbBit = false;      // the address given was odd
    bool inside = false;        // it lies in the CSUB (nothing below is set otherwise)
    std::uint32_t offset = 0;   // bytes from the CSUB's first word
    std::string function;       // "" in the entry offset word or before the first function mark
    std::uint32_t inFunction = 0;

    // Why the ELF file gave nothing: a plain note (none beside the .bas file), or a
    // warning (it cannot be read, or it is not the one the CSUB was made from).
    std::string elfNote, elfWarning;
    struct Section {
        std::string name;
        std::uint32_t offset = 0;
    };
    std::vector<Section> sections;
    std::optional<std::uint32_t> linked;   // the address in the ELF file
    std::string source;                    // arm-none-eabi-addr2line's answer ("main at hello.c:17"), as it said it
    std::vector<std::string> sourceNotes;  // why there is no (useful) source line
};

// Finds the source line of `linked` in the ELF file (`image`, read from `elfPath`) and
// puts it, or why there is none, into `found` (source, sourceNotes). The command line
// asks the toolchain's addr2line; empty: no line is looked for.
using SourceLineFinder =
    std::function<void(const ElfImage& image, const std::string& elfPath, std::uint32_t linked, CsubAddress& found)>;

// `elfPath` may be "" (no ELF file to look at).
CsubAddress LocateInCsub(const CsubBlock& block, std::uint32_t base, std::uint32_t address, const std::string& elfPath,
                         const SourceLineFinder& lines = {});

// The ELF file a <name>_CSub.bas was made from: <name>.elf beside it ("" for another name).
std::string ElfBesideCsub(const std::string& basPath);

}  // namespace tarnwick

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csub/bas_blocks.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tarnwick::cli {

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

// `elfPath` may be "" (no ELF file to look at); `toolchainGiven` is --toolchain or "".
CsubAddress LocateInCsub(const CsubBlock& block, std::uint32_t base, std::uint32_t address, const std::string& elfPath,
                         const std::string& toolchainGiven);

// What the user copies from the board: up to 8 hexadecimal digits (1000A2C4), 0x or &H in
// front, or "PC=" as the fault line has it. A UsageError names `what` otherwise.
std::uint32_t ParseHexAddress(const std::string& text, const std::string& what);

// --base ADDR of the commands that show the board's console (needing `partner` when given).
void AddBaseOption(CLI::App* cmd, std::string& base, CLI::Option* partner = nullptr);

// The ELF file a <name>_CSub.bas was made from: <name>.elf beside it ("" for another name).
std::string ElfBesideCsub(const std::string& basPath);

}  // namespace tarnwick::cli

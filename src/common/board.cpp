#include "common/board.h"

#include "toolchain/option_defaults.h"

namespace tarnwick {
namespace {

// CMM2 (STM32H743, Cortex-M7): a program is kept in flash bank 2 at 0x08100000 or in
// SDRAM. tarnwick run has always placed a CSUB in the SRAM part of the memory map
// (0x24000000 upward), which stays its default; bank 2 is offered as well.
constexpr AddressRange kCmm2Memory[] = {{0x08100000, 0x08200000}, {0x24000000, 0x40000000}};
// RP2040 and RP2350: the flash is executed in place from 0x10000000 (2 MiB on the Pico,
// 4 MiB on the Pico 2), and a CSUB runs from there or from RAM (264 KiB and 520 KiB).
constexpr AddressRange kRp2040Memory[] = {{0x10000000, 0x10200000}, {0x20000000, 0x20042000}};
constexpr AddressRange kRp2350Memory[] = {{0x10000000, 0x10400000}, {0x20000000, 0x20082000}};

// What the users of each board build with: RP2040 "-mcpu=cortex-m0plus -mthumb
// -mfloat-abi=soft", RP2350 "-mcpu=cortex-m33 -mthumb -mfloat-abi=softfp
// -mfpu=fpv5-sp-d16", both with -ffunction-sections and an optimisation level; the rest
// as the CMM2's options have it, except -fPIE for -fPIC: under -fPIE a global defined in
// the file (a const table that is not static) is reached relative to the code, where
// -fPIC goes through the global offset table, which no CSUB can carry.
constexpr const char* kRp2040Options =
    "-c -mcpu=cortex-m0plus -mthumb -mfloat-abi=soft -Wall -Wno-main -ffunction-sections -O0 -fPIE -I.";
constexpr const char* kRp2350Options =
    "-c -mcpu=cortex-m33 -mthumb -mfloat-abi=softfp -mfpu=fpv5-sp-d16 -Wall -Wno-main -ffunction-sections -O0 "
    "-fPIE -I.";

// The call table's addresses. The RP2350 PicoMite keeps it at 0x1000023C on purpose. The
// RP2040 PicoMite's follows from its link (0x100002D4 with the toolchain it is released
// with, but another toolchain can move it), and the CMM2's comes first in its code after
// the vector table (0x08000298, computed the same way): neither is certain, which is why
// tarnwick run takes --call-table. PicoMite 6.03.00 and later also keep the table's
// address in slot 7 of the vector table (the word at VTOR + 0x1C), which is what BASIC's
// MM.INFO(CALLTABLE) returns.
constexpr Board kBoards[] = {
    {BoardId::Cmm2, "cmm2", "the CMM2", "Cortex-M7", BoardCore::CortexM7, FloatAbi::Hard, "cortex-m7",
     kDefaultCompilerOptions, kCmm2Memory, 0x24000000, 0x08000298, false},
    {BoardId::PicoMite, "picomite", "the PicoMite", "Cortex-M0+", BoardCore::CortexM0Plus, FloatAbi::Soft,
     "cortex-m0plus", kRp2040Options, kRp2040Memory, 0x10080000, 0x100002D4, true},
    {BoardId::PicoMiteRp2350, "picomite-rp2350", "the RP2350 PicoMite", "Cortex-M33", BoardCore::CortexM33,
     FloatAbi::SoftFp, "cortex-m33", kRp2350Options, kRp2350Memory, 0x10100000, 0x1000023C, true},
};

}  // namespace

std::span<const Board> AllBoards() { return kBoards; }

const Board& BoardById(BoardId id) {
    for (const Board& b : kBoards)
        if (b.id == id) return b;
    return kBoards[0];
}

const Board* FindBoard(std::string_view name) {
    for (const Board& b : kBoards)
        if (name == b.name) return &b;
    return nullptr;
}

std::string BoardNames() {
    std::string names;
    for (const Board& b : kBoards) names += std::string(names.empty() ? "" : ", ") + b.name;
    return names;
}

std::string CpuOfOptions(std::string_view options) {
    constexpr std::string_view kOption = "-mcpu=";
    std::string cpu;
    for (std::size_t at = options.find(kOption); at != std::string_view::npos; at = options.find(kOption, at + 1)) {
        if (at > 0 && options[at - 1] != ' ' && options[at - 1] != '\t' && options[at - 1] != '"') continue;
        const std::size_t begin = at + kOption.size();
        const std::size_t end = options.find_first_of(" \t\"", begin);
        cpu = std::string(options.substr(begin, end == std::string_view::npos ? end : end - begin));
    }
    return cpu;
}

}  // namespace tarnwick

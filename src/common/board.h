#pragma once
// The MMBasic boards a CSUB can be made for. The CSUB format and the call are the same on
// all of them: the first word is the entry offset in words, the code runs in Thumb state
// with up to 10 pointer arguments (INTEGER int64, FLOAT double, STRING length byte first),
// at most 20 CSUB blocks to a program, and the CSUB runs in place where the program is
// stored, aligned to 4 bytes only. What differs is the core, how the firmware's own
// routines take doubles, where programs live and where the firmware keeps the table of
// routines a CSUB may call (its "CallTable", an array of 32-bit addresses).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

enum class BoardId { Cmm2, PicoMite, PicoMiteRp2350 };

// The ARM core of a board.
enum class BoardCore {
    CortexM7,      // CMM2: ARMv7E-M with a double-precision FPU (FPv5-D16)
    CortexM0Plus,  // RP2040: ARMv6-M, Thumb with a handful of 32-bit instructions, no FPU
    CortexM33,     // RP2350: ARMv8-M mainline with a single-precision FPU
};

// How the firmware's routines take and return doubles: the float ABI the firmware itself
// was built with, whatever options a CSUB is built with.
enum class FloatAbi {
    Hard,    // in d0-d7 (the CMM2's firmware)
    SoftFp,  // in pairs of core registers, r0:r1 then r2:r3 (the RP2350's)
    Soft,    // in pairs of core registers; no FPU at all (the RP2040's)
};

// [begin, end): a stretch of the address space.
struct AddressRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool Holds(std::uint64_t address, std::uint64_t size) const { return address >= begin && address + size <= end; }
    bool Overlaps(const AddressRange& other) const { return begin < other.end && other.begin < end; }
};

struct Board {
    BoardId id;
    const char* name;      // as --board takes it: "cmm2"
    const char* title;     // in messages: "the CMM2"
    const char* coreName;  // "Cortex-M7"
    BoardCore core;
    FloatAbi floatAbi;
    const char* cpu;              // the -mcpu value of code built for the board
    const char* compilerOptions;  // the compiler options a CSUB for the board is built with
    // Where a CSUB may sit: the board's flash and RAM where programs are kept.
    std::span<const AddressRange> memory;
    std::uint32_t defaultLoadAddress;  // where tarnwick run puts a CSUB unless told otherwise
    std::uint32_t callTable;           // the firmware's table of routines
    bool callTableInVector;            // the table's address is also in slot 7 of the vector table
};

// The vector table's slot that holds the call table's address (PicoMite 6.03.00 and later),
// and the register that says where the vector table is.
inline constexpr std::uint32_t kCallTableVectorSlot = 7;
inline constexpr std::uint32_t kVtorAddress = 0xE000ED08;

std::span<const Board> AllBoards();
const Board& BoardById(BoardId id);
// nullptr when there is no board of that name (names are compared as written: lower case).
const Board* FindBoard(std::string_view name);
// "cmm2, picomite, picomite-rp2350"
std::string BoardNames();

// The value of the last -mcpu= in an option string, "" when there is none.
std::string CpuOfOptions(std::string_view options);

}  // namespace tarnwick

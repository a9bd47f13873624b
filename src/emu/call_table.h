#pragma once
// The entries of each board's call table that tarnwick run knows: the byte offset in the
// table and the firmware routine there. The table only grows at its end, so an offset
// keeps its routine from one firmware version to the next.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/board.h"

namespace tarnwick::emu {

enum class Routine {
    USec,           // uSec(uint64_t us): a busy wait
    PutConsole,     // putConsole(int c) on the CMM2, putConsole(int c, int flush) on the PicoMite
    GetConsole,     // int getConsole(void): the next byte typed, -1 when none waits
    MMPrintString,  // MMPrintString(char *s): a C string to the console
    IntToStr,       // CMM2
    CheckAbort,     // CMM2: ends the program when Ctrl-C was typed
    GetMemory,      // void *GetMemory(int size): zeroed heap memory
    GetTempMemory,  // void *GetTempMemory(int size): heap memory freed when the command ends
    FreeMemory,     // FreeMemory(void *p)
    Error,          // error(char *msg, ...): prints "Error : " and the message, never returns
    CFuncRam,       // not a routine: the address of 256 bytes of RAM kept for CSUBs
    IntToFloat,     // double IntToFloat(long long)
    FloatToInt64,   // long long FloatToInt64(double), rounded
    Sin,
    Cos,
    Sqrt,
    Atan2,  // atan2(double y, double x)
    Pow,
    FMul,  // double FMul(double, double), and so FAdd, FSub, FDiv
    FAdd,
    FSub,
    FDiv,
    FCmp,  // int FCmp(double a, double b): -1, 0 or 1
    IDiv,  // int IDiv(int, int)
};

struct CallTableEntry {
    std::uint32_t offset;  // in bytes from the table's start
    Routine routine;
    const char* name;  // as the firmware's sources name it
};

// The entries of a board's table that tarnwick run knows, by offset.
std::span<const CallTableEntry> KnownEntries(BoardId board);
// The entry at a byte offset, if tarnwick run knows it.
std::optional<CallTableEntry> EntryAt(BoardId board, std::uint32_t offset);

// The table as tarnwick run lays it out: this many words, each an entry (the real tables
// are longer; the entries past the known ones are graphics, pins and the like).
inline constexpr std::uint32_t kCallTableWords = 128;

}  // namespace tarnwick::emu

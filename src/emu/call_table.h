#pragma once
// Each board's function table as tarnwick run lays it out: the byte offset of every word,
// the firmware's name for it, what the word is (a routine's address, the address of a
// variable holding a routine's address, the address of data) and how tarnwick run serves
// it. The table only grows at its end, so an offset keeps its meaning from one firmware
// version to the next. The tables themselves are in firmware_table_cmm2.cpp and
// firmware_table_picomite.cpp.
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
    ExtCfg,         // ExtCfg(int pin, int cfg, int option)
    ExtSet,         // ExtSet(int pin, long long value)
    ExtInp,         // long long ExtInp(int pin)
    PinSetBit,      // PinSetBit(int pin, unsigned int offset)
    PinRead,        // int PinRead(int pin)
    MMPrintString,  // MMPrintString(char *s): a C string to the console
    IntToStr,       // IntToStr(char *text, long long n, unsigned int base)
    CheckAbort,     // ends the program when Ctrl-C was typed
    GetMemory,      // void *GetMemory(int size): zeroed heap memory
    GetTempMemory,  // void *GetTempMemory(int size): heap memory freed when the command ends
    FreeMemory,     // FreeMemory(void *p)
    DrawRectangle,  // through its variable: (x1, y1, x2, y2, colour), corners included
    DrawBitmap,     // through its variable: (x1, y1, width, height, scale, fg, bg, bitmap)
    DrawLine,       // DrawLine(x1, y1, x2, y2, width, colour)
    DrawBuffer,     // through its variable: (x1, y1, x2, y2, unsigned char *rgb), 3 bytes a pixel
    ReadBuffer,     // through its variable: (x1, y1, x2, y2, unsigned char *rgb)
    ScrollLCD,      // through its variable: (int lines), up when positive
    DrawCircle,     // DrawCircle(x, y, radius, width, colour, fill, MMFLOAT aspect)
    DrawTriangle,   // DrawTriangle(x0, y0, x1, y1, x2, y2, colour, fill)
    Timer,          // uint64_t timer(void): microseconds on the board's clock
    Error,          // error(char *msg, ...): prints "Error : " and the message, never returns
    IntToFloat,     // double IntToFloat(long long)
    FloatToInt64,   // long long FloatToInt64(double), rounded
    LoadFloat,      // double LoadFloat(unsigned long long bits)
    Sin,
    Cos,
    Sqrt,
    Atan2,  // atan2(double y, double x)
    Pow,
    FMul,  // double FMul(double, double), and so FAdd, FSub, FDiv
    FAdd,
    FSub,
    FDiv,
    FCmp,         // int FCmp(double a, double b): -1, 0 or 1
    IDiv,         // int IDiv(int, int)
    NotServed,    // a routine tarnwick run cannot do as the board does: calling it ends the run
    CFuncRam,     // data: 256 bytes of RAM kept for CSUBs
    HRes,         // data: int, the screen's width
    VRes,         // data: int, the screen's height
    PinConfigs,   // data: int ExtCurrentConfig[pins + 1], what ExtCfg set for each pin
    FontTable,    // data: unsigned char *FontTable[16], the fonts' addresses
    NotEmulated,  // data tarnwick run does not keep (the variable table, interrupt hooks): any access ends the run
};

enum class EntryKind {
    Routine,          // the word is the routine's address
    RoutineVariable,  // the word is the address of a variable that holds the routine's address
    Data,             // the word is the address of the firmware's data
};

struct CallTableEntry {
    std::uint32_t offset;  // in bytes from the table's start
    const char* name;      // as the firmware's sources name it
    EntryKind kind;
    Routine routine;
    // For NotServed and NotEmulated: why ("an interrupt hook: the emulated call has no
    // interrupts"); "" otherwise.
    const char* why = "";
};

// Every entry of a board's table, by offset; a word of the table that has none is an
// entry whose firmware name tarnwick run does not know.
std::span<const CallTableEntry> KnownEntries(BoardId board);
std::span<const CallTableEntry> Cmm2Entries();
std::span<const CallTableEntry> PicoMiteEntries();
// The entry at a byte offset, if tarnwick run knows it.
std::optional<CallTableEntry> EntryAt(BoardId board, std::uint32_t offset);

// The table as tarnwick run lays it out: this many words (past the known entries each
// word leads to a routine that names its offset when called).
inline constexpr std::uint32_t kCallTableWords = 128;

}  // namespace tarnwick::emu

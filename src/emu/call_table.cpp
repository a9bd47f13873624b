#include "emu/call_table.h"

namespace tarnwick::emu {
namespace {

// The PicoMite's entries (RP2040 and RP2350 alike), read from the firmware's sources.
constexpr CallTableEntry kPicoMite[] = {
    {0x00, Routine::USec, "uSec"},
    {0x04, Routine::PutConsole, "putConsole"},
    {0x08, Routine::GetConsole, "getConsole"},
    {0x20, Routine::MMPrintString, "MMPrintString"},
    {0x2C, Routine::GetMemory, "GetMemory"},
    {0x30, Routine::GetTempMemory, "GetTempMemory"},
    {0x34, Routine::FreeMemory, "FreeMemory"},
    {0x58, Routine::Error, "error"},
    {0x7C, Routine::CFuncRam, "CFuncRam"},
    {0x84, Routine::IntToFloat, "IntToFloat"},
    {0x88, Routine::FloatToInt64, "FloatToInt64"},
    {0x90, Routine::Sin, "sin"},
    {0xA0, Routine::FMul, "FMul"},
    {0xA4, Routine::FAdd, "FAdd"},
    {0xA8, Routine::FSub, "FSub"},
    {0xAC, Routine::FDiv, "FDiv"},
    {0xB0, Routine::FCmp, "FCmp"},
    {0xC8, Routine::IDiv, "IDiv"},
    {0xF4, Routine::Cos, "cos"},
    {0xF8, Routine::Sqrt, "sqrt"},
    {0xFC, Routine::Atan2, "atan2"},
    {0x100, Routine::Pow, "pow"},
};

// The CMM2's; the entries between and after them are graphics and pin routines.
constexpr CallTableEntry kCmm2[] = {
    {0x00, Routine::USec, "uSec"},
    {0x04, Routine::PutConsole, "putConsole"},
    {0x08, Routine::GetConsole, "getConsole"},
    {0x20, Routine::MMPrintString, "MMPrintString"},
    {0x24, Routine::IntToStr, "IntToStr"},
    {0x28, Routine::CheckAbort, "CheckAbort"},
    {0x2C, Routine::GetMemory, "GetMemory"},
    {0x30, Routine::GetTempMemory, "GetTempMemory"},
    {0x34, Routine::FreeMemory, "FreeMemory"},
    {0x58, Routine::Error, "error"},
    {0x7C, Routine::CFuncRam, "CFuncRam"},
    {0xA8, Routine::IntToFloat, "IntToFloat"},
    {0xAC, Routine::FloatToInt64, "FloatToInt64"},
    {0xD4, Routine::Sin, "sin"},
};

}  // namespace

std::span<const CallTableEntry> KnownEntries(BoardId board) {
    if (board == BoardId::Cmm2) return kCmm2;
    return kPicoMite;
}

std::optional<CallTableEntry> EntryAt(BoardId board, std::uint32_t offset) {
    for (const CallTableEntry& e : KnownEntries(board))
        if (e.offset == offset) return e;
    return std::nullopt;
}

}  // namespace tarnwick::emu

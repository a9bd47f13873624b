// The CMM2's function table, read from the firmware's sources (main.c). Its first 33
// words are the PicoMite's (both come from the same MMBasic); the CMM2 then goes its own
// way. The words from 0x84 to 0xA4 and from 0xB0 to 0xD0 are entries whose names
// tarnwick run does not know: calling one names its offset.
#include "emu/call_table.h"
#include "emu/firmware_table_common.h"

namespace tarnwick::emu {
namespace {

using K = EntryKind;
using R = Routine;

constexpr CallTableEntry kCmm2[] = {
    {0x00, "uSec", K::Routine, R::USec},
    {0x04, "putConsole", K::Routine, R::PutConsole},
    {0x08, "getConsole", K::Routine, R::GetConsole},
    {0x0C, "ExtCfg", K::Routine, R::ExtCfg},
    {0x10, "ExtSet", K::Routine, R::ExtSet},
    {0x14, "ExtInp", K::Routine, R::ExtInp},
    {0x18, "PinSetBit", K::Routine, R::PinSetBit},
    {0x1C, "PinRead", K::Routine, R::PinRead},
    {0x20, "MMPrintString", K::Routine, R::MMPrintString},
    {0x24, "IntToStr", K::Routine, R::IntToStr},
    {0x28, "CheckAbort", K::Routine, R::CheckAbort},
    {0x2C, "GetMemory", K::Routine, R::GetMemory},
    {0x30, "GetTempMemory", K::Routine, R::GetTempMemory},
    {0x34, "FreeMemory", K::Routine, R::FreeMemory},
    {0x38, "DrawRectangle", K::RoutineVariable, R::DrawRectangle},
    {0x3C, "DrawBitmap", K::RoutineVariable, R::DrawBitmap},
    {0x40, "DrawLine", K::Routine, R::DrawLine},
    {0x44, "FontTable", K::Data, R::FontTable},
    {0x48, "ExtCurrentConfig", K::Data, R::PinConfigs},
    {0x4C, "HRes", K::Data, R::HRes},
    {0x50, "VRes", K::Data, R::VRes},
    {0x54, "SoftReset", K::Routine, R::NotServed, why::kReset},
    {0x58, "error", K::Routine, R::Error},
    {0x5C, "ProgMemory", K::Data, R::NotEmulated, why::kProgram},
    {0x60, "vartbl", K::Data, R::NotEmulated, why::kVariables},
    {0x64, "varcnt", K::Data, R::NotEmulated, why::kVariables},
    {0x68, "DrawBuffer", K::RoutineVariable, R::DrawBuffer},
    {0x6C, "ReadBuffer", K::RoutineVariable, R::ReadBuffer},
    {0x70, "FloatToStr", K::Routine, R::NotServed, why::kFormat},
    {0x74, "ExecuteProgram", K::Routine, R::NotServed, why::kBasic},
    {0x78, "CFuncmSec", K::Data, R::NotEmulated, why::kInterruptHook},
    {0x7C, "CFuncRam", K::Data, R::CFuncRam},
    {0x80, "ScrollLCD", K::RoutineVariable, R::ScrollLCD},
    {0xA8, "IntToFloat", K::Routine, R::IntToFloat},
    {0xAC, "FloatToInt64", K::Routine, R::FloatToInt64},
    {0xD4, "sin", K::Routine, R::Sin},
};

}  // namespace

std::span<const CallTableEntry> Cmm2Entries() { return kCmm2; }

}  // namespace tarnwick::emu

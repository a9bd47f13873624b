// The PicoMite's function table (RP2040 and RP2350 builds alike), read from the firmware's
// sources (PicoMite.c). Six words between PIOExecute and cos (0xDC to 0xF0) are entries
// whose names tarnwick run does not know: calling one names its offset.
#include "emu/call_table.h"
#include "emu/firmware_table_common.h"

namespace tarnwick::emu {
namespace {

using K = EntryKind;
using R = Routine;

constexpr CallTableEntry kPicoMite[] = {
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
    {0x84, "IntToFloat", K::Routine, R::IntToFloat},
    {0x88, "FloatToInt64", K::Routine, R::FloatToInt64},
    {0x8C, "Option", K::Data, R::NotEmulated, why::kOptions},
    {0x90, "sin", K::Routine, R::Sin},
    {0x94, "DrawCircle", K::Routine, R::DrawCircle},
    {0x98, "DrawTriangle", K::Routine, R::DrawTriangle},
    {0x9C, "timer", K::Routine, R::Timer},
    {0xA0, "FMul", K::Routine, R::FMul},
    {0xA4, "FAdd", K::Routine, R::FAdd},
    {0xA8, "FSub", K::Routine, R::FSub},
    {0xAC, "FDiv", K::Routine, R::FDiv},
    {0xB0, "FCmp", K::Routine, R::FCmp},
    {0xB4, "LoadFloat", K::Routine, R::LoadFloat},
    {0xB8, "CFuncInt1", K::Data, R::NotEmulated, why::kInterruptHook},
    {0xBC, "CFuncInt2", K::Data, R::NotEmulated, why::kInterruptHook},
    {0xC0, "CSubComplete", K::Data, R::NotEmulated, why::kInterruptHook},
    {0xC4, "AudioOutput", K::Routine, R::NotServed, why::kAudio},
    {0xC8, "IDiv", K::Routine, R::IDiv},
    {0xCC, "AUDIO_WRAP", K::Data, R::NotEmulated, why::kAudio},
    {0xD0, "CFuncInt3", K::Data, R::NotEmulated, why::kInterruptHook},
    {0xD4, "CFuncInt4", K::Data, R::NotEmulated, why::kInterruptHook},
    {0xD8, "PIOExecute", K::Routine, R::NotServed, why::kPio},
    {0xF4, "cos", K::Routine, R::Cos},
    {0xF8, "sqrt", K::Routine, R::Sqrt},
    {0xFC, "atan2", K::Routine, R::Atan2},
    {0x100, "pow", K::Routine, R::Pow},
};

}  // namespace

std::span<const CallTableEntry> PicoMiteEntries() { return kPicoMite; }

}  // namespace tarnwick::emu

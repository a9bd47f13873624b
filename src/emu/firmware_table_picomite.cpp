// The PicoMite's function table (RP2040 and RP2350 builds alike), read from the firmware's
// sources (PicoMite.c). Six words between PIOExecute and cos (0xDC to 0xF0) are entries
// whose names tarnwick run does not know: calling one names its offset.
#include "emu/call_table.h"
#include "emu/firmware_table_common.h"

namespace tarnwick::emu {
namespace {

using K = EntryKind;
using R = Routine;

constexpr std::array<CallTableEntry, 26> kPicoMiteOwn = {{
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
}};
constexpr auto kPicoMite = AfterSharedEntries(kPicoMiteOwn);

}  // namespace

std::span<const CallTableEntry> PicoMiteEntries() { return kPicoMite; }

}  // namespace tarnwick::emu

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

constexpr std::array<CallTableEntry, 3> kCmm2Own = {{
    {0xA8, "IntToFloat", K::Routine, R::IntToFloat},
    {0xAC, "FloatToInt64", K::Routine, R::FloatToInt64},
    {0xD4, "sin", K::Routine, R::Sin},
}};
constexpr auto kCmm2 = AfterSharedEntries(kCmm2Own);

}  // namespace

std::span<const CallTableEntry> Cmm2Entries() { return kCmm2; }

}  // namespace tarnwick::emu

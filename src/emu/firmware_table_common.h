/*
 * Builds the boards' call tables at compile time from one shared list and a list for each board.
 * An entry ties a byte offset and a name to a kind and a routine, with a reason where the routine
 * is NotServed or NotEmulated. The reasons come first because both the shared entries and the
 * boards' own lists point at them. Each board's .cpp passes its own entries to AfterSharedEntries
 * and hands out the joined array as a span. In the shared part the offset is four times the index;
 * after it, only the offset field tells where an entry lies.
 */
#pragma once
// What the boards' tables say alike about the entries tarnwick run cannot do as the board
// does, so that both tables give the same reasons.
#include <array>
#include <cstddef>

#include "emu/call_table.h"

namespace tarnwick::emu::why {

// Goes with data words: CFuncmSec below, and CFuncInt1 to CFuncInt4 and CSubComplete on the
// PicoMite.
inline constexpr const char* kInterruptHook =
    "an interrupt hook: the emulated call has no interrupts, and nothing would ever call it";
// Has to fit both vartbl and varcnt.
inline constexpr const char* kVariables = "the BASIC program's variables: the emulated call has no BASIC program";
inline constexpr const char* kProgram = "the BASIC program in flash: the emulated call has no BASIC program";
inline constexpr const char* kOptions = "the board's saved OPTIONs, whose layout differs from build to build";
// Used for a routine (AudioOutput) and for a data word (AUDIO_WRAP), so the wording must suit a
// call as well as a read.
inline constexpr const char* kAudio = "audio output: the emulated board has no sound";
inline constexpr const char* kReset = "SoftReset restarts the board";
inline constexpr const char* kBasic = "it runs BASIC code, which the emulated call does not have";
// Stands for FloatToStr only; IntToStr has a routine of its own.
inline constexpr const char* kFormat = "MMBasic's number formatting, which tarnwick run does not copy";
inline constexpr const char* kPio = "the RP2040's PIO blocks, which tarnwick run does not emulate";

}  // namespace tarnwick::emu::why

namespace tarnwick::emu {

// The first 33 words of the table, alike on both boards (both come from the same MMBasic).
inline constexpr std::array<CallTableEntry, 33> kSharedEntries = {{
    {0x00, "uSec", EntryKind::Routine, Routine::USec},
    {0x04, "putConsole", EntryKind::Routine, Routine::PutConsole},
    {0x08, "getConsole", EntryKind::Routine, Routine::GetConsole},
    {0x0C, "ExtCfg", EntryKind::Routine, Routine::ExtCfg},
    {0x10, "ExtSet", EntryKind::Routine, Routine::ExtSet},
    {0x14, "ExtInp", EntryKind::Routine, Routine::ExtInp},
    {0x18, "PinSetBit", EntryKind::Routine, Routine::PinSetBit},
    {0x1C, "PinRead", EntryKind::Routine, Routine::PinRead},
    {0x20, "MMPrintString", EntryKind::Routine, Routine::MMPrintString},
    {0x24, "IntToStr", EntryKind::Routine, Routine::IntToStr},
    {0x28, "CheckAbort", EntryKind::Routine, Routine::CheckAbort},
    {0x2C, "GetMemory", EntryKind::Routine, Routine::GetMemory},
    {0x30, "GetTempMemory", EntryKind::Routine, Routine::GetTempMemory},
    {0x34, "FreeMemory", EntryKind::Routine, Routine::FreeMemory},
    {0x38, "DrawRectangle", EntryKind::RoutineVariable, Routine::DrawRectangle},
    {0x3C, "DrawBitmap", EntryKind::RoutineVariable, Routine::DrawBitmap},
    {0x40, "DrawLine", EntryKind::Routine, Routine::DrawLine},
    {0x44, "FontTable", EntryKind::Data, Routine::FontTable},
    {0x48, "ExtCurrentConfig", EntryKind::Data, Routine::PinConfigs},
    {0x4C, "HRes", EntryKind::Data, Routine::HRes},
    {0x50, "VRes", EntryKind::Data, Routine::VRes},
    {0x54, "SoftReset", EntryKind::Routine, Routine::NotServed, why::kReset},
    {0x58, "error", EntryKind::Routine, Routine::Error},
    {0x5C, "ProgMemory", EntryKind::Data, Routine::NotEmulated, why::kProgram},
    {0x60, "vartbl", EntryKind::Data, Routine::NotEmulated, why::kVariables},
    {0x64, "varcnt", EntryKind::Data, Routine::NotEmulated, why::kVariables},
    {0x68, "DrawBuffer", EntryKind::RoutineVariable, Routine::DrawBuffer},
    {0x6C, "ReadBuffer", EntryKind::RoutineVariable, Routine::ReadBuffer},
    {0x70, "FloatToStr", EntryKind::Routine, Routine::NotServed, why::kFormat},
    {0x74, "ExecuteProgram", EntryKind::Routine, Routine::NotServed, why::kBasic},
    {0x78, "CFuncmSec", EntryKind::Data, Routine::NotEmulated, why::kInterruptHook},
    {0x7C, "CFuncRam", EntryKind::Data, Routine::CFuncRam},
    {0x80, "ScrollLCD", EntryKind::RoutineVariable, Routine::ScrollLCD},
}};

// A board's table: the shared words, then the board's own from 0x84 on.
template <std::size_t N>
constexpr std::array<CallTableEntry, kSharedEntries.size() + N> AfterSharedEntries(
    const std::array<CallTableEntry, N>& own) {
    // The length is part of the type: 33 shared entries and 3 own ones make 36. The two loops
    // together fill every slot.
    std::array<CallTableEntry, kSharedEntries.size() + N> all{};
    // Shared entries keep their index, so entry 32 is the word at 0x80.
    for (std::size_t i = 0; i < kSharedEntries.size(); ++i) all[i] = kSharedEntries[i];
    // The own entries follow without gaps even where their offsets skip words: the CMM2's
    // IntToFloat sits at index 33, though its offset is 0xA8 and not 0x84. The order is the
    // caller's; nothing is sorted here.
    for (std::size_t i = 0; i < N; ++i) all[kSharedEntries.size() + i] = own[i];
    return all;
}

}  // namespace tarnwick::emu

#pragma once
// What the boards' tables say alike about the entries tarnwick run cannot do as the board
// does, so that both tables give the same reasons.
namespace tarnwick::emu::why {

inline constexpr const char* kInterruptHook =
    "an interrupt hook: the emulated call has no interrupts, and nothing would ever call it";
inline constexpr const char* kVariables = "the BASIC program's variables: the emulated call has no BASIC program";
inline constexpr const char* kProgram = "the BASIC program in flash: the emulated call has no BASIC program";
inline constexpr const char* kOptions = "the board's saved OPTIONs, whose layout differs from build to build";
inline constexpr const char* kAudio = "audio output: the emulated board has no sound";
inline constexpr const char* kReset = "SoftReset restarts the board";
inline constexpr const char* kBasic = "it runs BASIC code, which the emulated call does not have";
inline constexpr const char* kFormat = "MMBasic's number formatting, which tarnwick run does not copy";
inline constexpr const char* kPio = "the RP2040's PIO blocks, which tarnwick run does not emulate";

}  // namespace tarnwick::emu::why

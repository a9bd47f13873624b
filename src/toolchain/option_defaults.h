#pragma once

namespace tarnwick {

inline constexpr const char* kDefaultCompilerOptions =
    "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O0 -fPIC -I.";
// "-nostartfiles" is an option of the compiler driver, not of ld: ld 2.36 and later
// reject it, older ones read it as "-n -o startfiles". "-n" keeps the code section at
// the start of the file without page alignment.
inline constexpr const char* kDefaultLinkerOptions = "-n -T arm-gcc-link.ld -o";

inline constexpr const char* kLinkerScriptName = "arm-gcc-link.ld";

}  // namespace tarnwick

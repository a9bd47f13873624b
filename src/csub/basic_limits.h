#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// What MMBasic accepts in a program, as the firmware of the CMM2 and of the PicoMite
// checks it (the PicoMite does not check the block count and overwrites memory past it).
inline constexpr std::size_t kMaxCsubBlocks = 20;        // CSUB blocks in one program
inline constexpr std::size_t kMaxBasicLineLength = 255;  // characters of one program line
inline constexpr std::size_t kMaxBasicNameLength = 32;   // characters of a name
inline constexpr std::size_t kMaxCsubArguments = 10;     // arguments of one CSUB call

// True when MMBasic takes `name` as the name of a CSUB: 1 to 32 characters, a letter
// or "_" first, then letters, digits, "_" or ".".
bool IsBasicName(std::string_view name);

// Empty when IsBasicName(name); otherwise one line that shows the name (control
// characters written as escapes, so that the line stays one line) and states the rule.
std::string BasicNameProblem(std::string_view name);

}  // namespace tarnwick

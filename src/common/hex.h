#pragma once
#include <cstdint>
#include <string>

namespace tarnwick {

// Eight upper-case hexadecimal digits, zero-filled ("%08X"): a word of a CSUB.
// Appending writes the digits in place, without a format string, because the CSUB
// writer calls it once for every word of the code.
void AppendHexWord(std::string& out, std::uint32_t value);
void WriteHexWord(char* out, std::uint32_t value);  // the 8 digits at out
std::string HexWord(std::uint32_t value);

// "0x" and eight digits ("0x%08X"): how addresses are shown in messages.
std::string HexAddress(std::uint32_t value);

// "0x" and as few digits as the value needs ("0x%X"): offsets, such as "0x2C".
std::string HexOffset(std::uint32_t value);

}  // namespace tarnwick

#pragma once
#include <cstdint>
#include <string>

namespace tarnwick {

namespace hex_detail {
// The two digits of every byte value: a word is four look-ups.
struct ByteDigits {
    char pairs[256][2];
    constexpr ByteDigits() : pairs() {
        constexpr char kDigits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = kDigits[b >> 4];
            pairs[b][1] = kDigits[b & 0xF];
        }
    }
};
inline constexpr ByteDigits kByteDigits;
}  // namespace hex_detail

// Eight upper-case hexadecimal digits, zero-filled ("%08X"): a word of a CSUB.
// Appending writes the digits in place, without a format string, because the CSUB
// writer calls it once for every word of the code (so it is inline, too).
void AppendHexWord(std::string& out, std::uint32_t value);
inline void WriteHexWord(char* out, std::uint32_t value) {  // the 8 digits at out
    for (int i = 3; i >= 0; --i, value >>= 8) {
        out[2 * i] = hex_detail::kByteDigits.pairs[value & 0xFF][0];
        out[2 * i + 1] = hex_detail::kByteDigits.pairs[value & 0xFF][1];
    }
}
std::string HexWord(std::uint32_t value);

// "0x" and eight digits ("0x%08X"): how addresses are shown in messages.
std::string HexAddress(std::uint32_t value);

// "0x" and as few digits as the value needs ("0x%X"): offsets, such as "0x2C".
std::string HexOffset(std::uint32_t value);

}  // namespace tarnwick

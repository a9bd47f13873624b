#include "common/hex.h"

#include <algorithm>

namespace tarnwick {

namespace {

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
constexpr ByteDigits kByteDigits;

}  // namespace

void WriteHexWord(char* out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) {
        out[2 * i] = kByteDigits.pairs[value & 0xFF][0];
        out[2 * i + 1] = kByteDigits.pairs[value & 0xFF][1];
    }
}

void AppendHexWord(std::string& out, std::uint32_t value) {
    char digits[8];
    WriteHexWord(digits, value);
    out.append(digits, sizeof digits);
}

std::string HexWord(std::uint32_t value) {
    std::string text;
    AppendHexWord(text, value);
    return text;
}

std::string HexAddress(std::uint32_t value) {
    std::string text = "0x";
    AppendHexWord(text, value);
    return text;
}

std::string HexOffset(std::uint32_t value) {
    const std::string word = HexWord(value);
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    return "0x" + word.substr(first);
}

}  // namespace tarnwick

/*
 * Turns 32-bit words into hexadecimal text; every form here starts from the eight digits that
 * AppendHexWord adds.
 */
#include "common/hex.h"

#include <algorithm>

namespace tarnwick {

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
    // For zero the search gives npos, so min picks index 7 and the last digit stays: "0x0".
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    return "0x" + word.substr(first);
}

}  // namespace tarnwick

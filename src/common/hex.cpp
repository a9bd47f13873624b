#include "common/hex.h"

namespace tarnwick {

void AppendHexWord(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kDigits[value & 0xF];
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

}  // namespace tarnwick

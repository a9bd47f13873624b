/*
 * Counts the trailing zeros, then scans only the bytes before them for control codes.
 */
#include "serial/xmodem_padding.h"

#include <algorithm>

namespace tarnwick {

XmodemPadding JudgePadding(std::string_view received) {
    XmodemPadding padding;
    // Caps the count at one block: of 200 final zeros in 256 bytes, 72 stay in the content and
    // make it binary.
    const std::size_t lastBlock = received.size() < 128 ? 0 : received.size() - 128;
    std::size_t end = received.size();
    while (end > lastBlock && received[end - 1] == '\0') --end;
    padding.zeros = received.size() - end;
    const std::string_view content = received.substr(0, end);
    padding.text = std::all_of(content.begin(), content.end(), [](char byte) {
        // Unsigned, so that bytes from 0x80 up pass as text.
        const auto c = static_cast<unsigned char>(byte);
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1B || c == 0x1A;
    });
    return padding;
}

}  // namespace tarnwick

/*
 * Turns typed bytes into the board's bytes, one at a time.
 */
#include "console/console_keys.h"

namespace tarnwick {

KeyTranslator::Keys KeyTranslator::Translate(std::string_view typed) {
    Keys keys;
    for (char c : typed) {
        if (c == kQuitKey) {
            keys.quit = true;
            break;
        }
        // Kept across calls: a CR ending one read and a LF starting the next still give one CR.
        const bool afterCr = afterCr_;
        afterCr_ = c == '\r';
        if (c == '\n') {
            if (!afterCr) keys.toBoard.push_back('\r');
            continue;
        }
        keys.toBoard.push_back(c);
    }
    return keys;
}

}  // namespace tarnwick

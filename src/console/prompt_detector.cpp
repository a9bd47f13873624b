#include "console/prompt_detector.h"

namespace tarnwick {

void PromptDetector::Feed(std::string_view bytes) {
    for (char c : bytes) FeedByte(static_cast<unsigned char>(c));
}

void PromptDetector::FeedByte(unsigned char c) {
    if (!escapes_.Shows(c)) return;
    if (c == '\r' || c == '\n') {
        line_.clear();  // the cursor is back at the start of a line
    } else if (c == 0x08) {
        if (!line_.empty()) line_.pop_back();  // MMBasic echoes a backspace as BS, space, BS
    } else if (c >= 0x20 && c != 0x7F) {
        if (line_.size() < 3) line_.push_back(static_cast<char>(c));
    }
    // Other control bytes (BEL, ...) show nothing.
}

}  // namespace tarnwick

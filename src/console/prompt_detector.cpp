#include "console/prompt_detector.h"

namespace tarnwick {

void PromptDetector::Feed(std::string_view bytes) {
    for (char c : bytes) FeedByte(static_cast<unsigned char>(c));
}

void PromptDetector::FeedByte(unsigned char c) {
    constexpr unsigned char kEsc = 0x1B, kBel = 0x07;
    switch (escape_) {
        case Escape::Esc:
            if (c == '[')
                escape_ = Escape::Csi;
            else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
                escape_ = Escape::String;
            else if (c < 0x20 || c > 0x2F)
                escape_ = Escape::None;  // 0x20-0x2F: intermediates, more follows
            return;
        case Escape::Csi:
            if (c >= 0x40 && c <= 0x7E) escape_ = Escape::None;
            return;
        case Escape::String:
            if (c == kBel)
                escape_ = Escape::None;
            else if (c == kEsc)
                escape_ = Escape::StringEsc;
            return;
        case Escape::StringEsc: escape_ = c == '\\' ? Escape::None : Escape::String; return;
        case Escape::None: break;
    }
    if (c == kEsc) {
        escape_ = Escape::Esc;
    } else if (c == '\r' || c == '\n') {
        line_.clear();  // the cursor is back at the start of a line
    } else if (c == 0x08) {
        if (!line_.empty()) line_.pop_back();  // MMBasic echoes a backspace as BS, space, BS
    } else if (c >= 0x20 && c != 0x7F) {
        if (line_.size() < 3) line_.push_back(static_cast<char>(c));
    }
    // Other control bytes (BEL, ...) show nothing.
}

}  // namespace tarnwick

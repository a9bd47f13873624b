/*
 * A state machine fed one byte a call; the state lasts between calls, so a sequence split over two
 * reads is still hidden whole.
 */
#include "console/escape_filter.h"

namespace tarnwick {

bool EscapeFilter::Shows(unsigned char c) {
    constexpr unsigned char kEsc = 0x1B, kBel = 0x07;
    switch (escape_) {
        case Escape::Esc:
            if (c == '[')
                escape_ = Escape::Csi;
            else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
                escape_ = Escape::String;
            else if (c < 0x20 || c > 0x2F)
                escape_ = Escape::None;  // 0x20-0x2F: intermediates, more follows
            return false;
        case Escape::Csi:
            // In ESC "[?7h" the "?" and "7" stay in this state and "h" (0x68) ends it, itself
            // hidden.
            if (c >= 0x40 && c <= 0x7E) escape_ = Escape::None;
            return false;
        case Escape::String:
            if (c == kBel)
                escape_ = Escape::None;
            else if (c == kEsc)
                escape_ = Escape::StringEsc;
            return false;
        // Only a backslash here ends the string; another byte returns to it.
        case Escape::StringEsc: escape_ = c == '\\' ? Escape::None : Escape::String; return false;
        case Escape::None: break;
    }
    if (c == kEsc) {
        escape_ = Escape::Esc;
        return false;
    }
    return true;
}

}  // namespace tarnwick

#include "console/prompt_detector.h"

namespace tarnwick {

void PromptDetector::Feed(std::string_view bytes) {
    for (char c : bytes) FeedByte(static_cast<unsigned char>(c));
}

void PromptDetector::FeedByte(unsigned char c) {
    constexpr unsigned char kEsc = 0x1B, kBel = 0x07;
    switch (m_Escape) {
        case Escape::Esc:
            if (c == '[') m_Escape = Escape::Csi;
            else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') m_Escape = Escape::String;
            else if (c < 0x20 || c > 0x2F) m_Escape = Escape::None;  // 0x20-0x2F: intermediates, more follows
            return;
        case Escape::Csi:
            if (c >= 0x40 && c <= 0x7E) m_Escape = Escape::None;
            return;
        case Escape::String:
            if (c == kBel) m_Escape = Escape::None;
            else if (c == kEsc) m_Escape = Escape::StringEsc;
            return;
        case Escape::StringEsc:
            m_Escape = c == '\\' ? Escape::None : Escape::String;
            return;
        case Escape::None:
            break;
    }
    if (c == kEsc) {
        m_Escape = Escape::Esc;
    } else if (c == '\r' || c == '\n') {
        m_Line.clear();  // the cursor is back at the start of a line
    } else if (c == 0x08) {
        if (!m_Line.empty()) m_Line.pop_back();  // MMBasic echoes a backspace as BS, space, BS
    } else if (c >= 0x20 && c != 0x7F) {
        if (m_Line.size() < 3) m_Line.push_back(static_cast<char>(c));
    }
    // Other control bytes (BEL, ...) show nothing.
}

}  // namespace tarnwick

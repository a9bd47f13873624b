/*
 * Builds the visible lines byte by byte; the unfinished line is a member, so it may arrive split
 * over several Feeds.
 */
#include "console/screen_lines.h"

namespace tarnwick {

void ScreenLines::Feed(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (!escapes_.Shows(c)) continue;
        if (c == '\r' || c == '\n') {
            ended_.push_back(std::move(current_));
            // A moved-from string has unspecified contents, so it is emptied before reuse.
            current_.clear();
        } else if (c == 0x08) {
            if (!current_.empty()) current_.pop_back();
        } else if (c >= 0x20 && c != 0x7F) {
            current_.push_back(byte);
        }
    }
}

}  // namespace tarnwick

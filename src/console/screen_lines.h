#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/escape_filter.h"

namespace tarnwick {

// The text lines a board's output shows, for an answer that is read rather than looked
// at (a listing, an error line): escape sequences take no room, CR or LF ends a line (so
// that CR LF is a line and an empty one), a backspace takes back a character, and other
// control bytes show nothing.
class ScreenLines {
public:
    void Feed(std::string_view bytes);
    // The lines ended so far, in order, empty ones included.
    const std::vector<std::string>& Ended() const { return ended_; }
    // The line being written (the prompt, a pause's text).
    const std::string& Current() const { return current_; }

private:
    EscapeFilter escapes_;
    std::vector<std::string> ended_;
    std::string current_;
};

}  // namespace tarnwick

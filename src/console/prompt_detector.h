#pragma once
#include <string>
#include <string_view>

#include "console/escape_filter.h"

namespace tarnwick {

// Watches a board's console output for MMBasic's prompt "> " at the start of a line: the
// sign that a program has ended and the console waits for a command. Escape sequences
// take no room on the screen and are skipped wherever they stand (the PicoMite sends
// ESC "[?7h" at each input line; programs send colours and cursor moves).
class PromptDetector {
public:
    void Feed(std::string_view bytes);
    // True while the line the output is on shows exactly "> " so far: more text on that
    // line, or a new line, makes it false again.
    bool AtPrompt() const { return line_ == "> "; }

private:
    void FeedByte(unsigned char c);

    EscapeFilter escapes_;
    // The visible characters of the current line, as far as they can make "> " (three at most).
    std::string line_;
};

}  // namespace tarnwick

// The prompt "> " at the start of a line, whatever escape sequences stand around it.
#include "console/prompt_detector.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct PromptCase {
    const char* label;
    std::string output;  // what the board sent, in one piece
    bool atPrompt;
};

class PromptDetection : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptDetection, SeesThePromptOnlyAloneAtTheStartOfALine) {
    const PromptCase& c = GetParam();
    PromptDetector whole;
    whole.Feed(c.output);
    EXPECT_EQ(whole.AtPrompt(), c.atPrompt) << c.label;
    // Byte by byte, as a slow line delivers it: the same answer.
    PromptDetector bytewise;
    for (char ch : c.output) bytewise.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.AtPrompt(), c.atPrompt) << c.label;
}

const PromptCase kPromptCases[] = {
    // The CMM2 after a program: its output, then CR LF and the prompt.
    {"cmm2 prompt", "RAN x 12\r\n> ", true},
    // The PicoMite puts ESC [?7h before the prompt of each input line...
    {"picomite escape first", "done\r\n\x1b[?7h> ", true},
    // ... and the detector must not care where it stands.
    {"escape after the prompt", "done\r\n> \x1b[?7h", true},
    {"escape between > and space", "done\r\n>\x1b[0m ", true},
    // A colour sequence with parameters and an OSC title ended by BEL and by ESC backslash.
    {"colours and titles", "\x1b[1;32mok\x1b[0m\r\n\x1b]0;title\x07\x1b]2;t\x1b\\> ", true},
    // The prompt right at the start of what was seen.
    {"prompt first", "> ", true},
    // A program's own text that starts with "> " and goes on is no prompt.
    {"text after the prompt", "\r\n> hello", false},
    // The prompt followed by the echo of a typed command.
    {"echo after prompt", "\r\n> RUN", false},
    // "> " inside a line is not at its start.
    {"mid-line", "a > ", false},
    // A new line after the prompt: it has gone.
    {"prompt then newline", "\r\n> \r\n", false},
    // Only ">": the space is missing yet.
    {"half a prompt", "\r\n>", false},
    // A backspace that takes a typed character back restores the prompt.
    {"backspace", "\r\n> x\x08 \x08", true},
    // A CSI that is cut off swallows what follows until its final byte: no prompt seen yet.
    {"unfinished escape", "\r\n\x1b[?7> ", false},
    // BEL and other control bytes take no room.
    {"bell", "\r\n\x07> ", true},
    // A lone CR (the cursor back at column 0) starts the line again, as on a screen.
    {"carriage return only", "busy...\r> ", true},
};

INSTANTIATE_TEST_SUITE_P(Board, PromptDetection, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(PromptDetector, FollowsTheOutputAsItComes) {
    PromptDetector d;
    d.Feed("RUN \"x\"\r\n");
    EXPECT_FALSE(d.AtPrompt());
    d.Feed("\r\n> ");
    EXPECT_TRUE(d.AtPrompt());
    d.Feed("PRINT 1\r\n 1\r\n");
    EXPECT_FALSE(d.AtPrompt());
    d.Feed("\x1b[?7h> ");
    EXPECT_TRUE(d.AtPrompt());
}

}  // namespace
}  // namespace tarnwick

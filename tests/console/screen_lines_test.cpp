// A board's output read as lines: what a listing or an error line looks like once its
// escape sequences, line ends and backspaces are taken as a screen takes them.
#include "console/screen_lines.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ScreenLines, LinesAsTheScreenShowsThem) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> ended;
        std::string current;
    };
    const Case cases[] = {
        {"CR LF is a line and an empty one", "one\r\ntwo\r\n> ", {"one", "", "two", ""}, "> "},
        {"the CMM2's colour resets after an error",
         "Could not find the file\x1b[?25h\x1b[37m\x1b[m\r\n",
         {"Could not find the file", ""},
         ""},
        {"the PicoMite's ESC [?7h before its prompt", "\r\n\x1b[?7h> ", {"", ""}, "> "},
        {"a pause erased by CR and spaces", "PRESS ANY KEY ...\r     \rnext", {"PRESS ANY KEY ...", "     "}, "next"},
        {"a backspace takes back a character", "KILX\bL", {}, "KILL"},
        {"other control bytes show nothing", "a\x07\x15z", {}, "az"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenLines screen;
        // Fed in two pieces that cut an escape sequence: the state carries over.
        const std::size_t half = c.bytes.size() / 2;
        screen.Feed(c.bytes.substr(0, half));
        screen.Feed(c.bytes.substr(half));
        EXPECT_EQ(screen.Ended(), c.ended);
        EXPECT_EQ(screen.Current(), c.current);
    }
}

}  // namespace
}  // namespace tarnwick

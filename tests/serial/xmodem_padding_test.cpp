// The zeros at the end of a received file: the fill of a text file's last block is told
// apart from a binary file's own bytes.
#include "serial/xmodem_padding.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(XmodemPadding, TextLosesItsFillBinaryKeepsIt) {
    struct Case {
        const char* what;
        std::string received;
        bool text;
        std::size_t zeros;
    };
    const std::string program = "10 PRINT \"HI\"\r\n\t20 END\x1a\r\n";
    const Case cases[] = {
        {"a text file and its fill", program + std::string(128 - program.size(), '\0'), true, 128 - program.size()},
        {"text that fills its blocks exactly", std::string(256, 'a'), true, 0},
        {"a NUL inside makes it binary", std::string("ab\0cd", 5) + std::string(123, '\0'), false, 123},
        {"a control byte makes it binary", "ab\x01" + std::string(125, '\0'), false, 125},
        {"only the last block's zeros count",
         std::string(128, 'x') + std::string(128, '\0') + "y" + std::string(127, '\0'), false, 127},
        {"a block of zeros alone", std::string(128, '\0'), true, 128},
        {"nothing received", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmodemPadding padding = JudgePadding(c.received);
        EXPECT_EQ(padding.text, c.text);
        EXPECT_EQ(padding.zeros, c.zeros);
    }
}

}  // namespace
}  // namespace tarnwick

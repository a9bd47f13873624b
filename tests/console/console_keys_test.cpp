// What typed keys send to the board.
#include "console/console_keys.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct KeysCase {
    const char* label;
    std::vector<std::string> reads;  // what each read of the terminal gave
    std::string toBoard;             // everything sent, all reads together
    bool quit;
};

class KeyTranslation : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeyTranslation, SendsWhatTheBoardExpects) {
    const KeysCase& c = GetParam();
    KeyTranslator t;
    std::string sent;
    bool quit = false;
    for (const std::string& read : c.reads) {
        ASSERT_FALSE(quit) << c.label << ": a read after the quit key";
        const auto keys = t.Translate(read);
        sent += keys.toBoard;
        quit = keys.quit;
    }
    EXPECT_EQ(sent, c.toBoard) << c.label;
    EXPECT_EQ(quit, c.quit) << c.label;
}

const KeysCase kKeysCases[] = {
    // A raw terminal's Enter is CR: it goes alone.
    {"enter", {"PRINT 1\r"}, "PRINT 1\r", false},
    // A LF (Ctrl-J, or a line from a pipe) becomes the CR the console wants...
    {"line feed", {"PRINT 1\n"}, "PRINT 1\r", false},
    // ... and CR LF is one Enter, not two, also when the two come in separate reads.
    {"cr lf", {"A\r\nB\r\n"}, "A\rB\r", false},
    {"cr lf split", {"A\r", "\nB\r"}, "A\rB\r", false},
    // Two Enters in a row stay two.
    {"two enters", {"\r\r"}, "\r\r", false},
    // Ctrl-C stops a program on the board: it goes there, it does not end the session.
    {"ctrl-c", {"\x03"}, "\x03", false},
    // The arrow keys' escape sequences go as they are (MMBasic's editor uses them).
    {"arrows", {"\x1b[A\x1b[D"}, "\x1b[A\x1b[D", false},
    // Ctrl-] ends; what came before it in the same read still goes, what came after does not.
    {"quit", {"\x1d"}, "", true},
    {"quit after text",
     {"ab\x1d"
      "cd"},
     "ab",
     true},
    // Bytes above 0x7F (a UTF-8 character) pass unchanged.
    {"utf-8", {"\xc3\xa9"}, "\xc3\xa9", false},
};

INSTANTIATE_TEST_SUITE_P(Board, KeyTranslation, ::testing::ValuesIn(kKeysCases),
                         [](const ::testing::TestParamInfo<KeysCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarnwick

// The MMBasic name rule that every CSUB name must pass before anything is built.
#include "csub/basic_limits.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace tarnwick {
namespace {

TEST(BasicLimits, NameRule) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"ADDER", true},                               // upper case
        {"add_2.v1", true},                            // digits, "_" and "." after the first
        {"_private", true},                            // "_" first
        {"abcdefghijklmnopqrstuvwxyz012345", true},    // exactly 32
        {"abcdefghijklmnopqrstuvwxyz0123456", false},  // 33
        {"", false},                                   // empty
        {"2fast", false},                              // digit first
        {".dot", false},                               // "." first
        {"my file", false},                            // space
        {"it's", false},                               // quote
        {"a\"b", false},                               // double quote
        {"x\r\nPRINT 1", false},                       // a line break would inject BASIC lines
        {"caf\xC3\xA9", false},                        // bytes outside ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(IsBasicName(c.name), c.valid) << c.name;
}

TEST(BasicLimits, ProblemShowsTheNameOnOneLineWithTheRule) {
    EXPECT_EQ(BasicNameProblem("ADDER"), "");
    const std::string problem = BasicNameProblem("x\r\nPRINT 1");
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_NE(problem.find("\"x\\x0D\\x0APRINT 1\""), std::string::npos) << problem;
    EXPECT_NE(problem.find("1 to 32 characters, a letter or \"_\" first"), std::string::npos) << problem;
}

// Names as the reader's terminal can show them: UTF-8 letters where it takes UTF-8, and
// never a byte that is not a character (a lone 0xFF, a cut-off sequence, a C1 control).
TEST(BasicLimits, NamesShowAsUtf8WhereMessagesTakeIt) {
    struct Case {
        const char* name;
        const char* utf8;   // shown where messages take UTF-8
        const char* ascii;  // shown elsewhere
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\\xC3\\xA9"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "\\xE6\\x97\\xA5\\xE6\\x9C\\xAC"},
        {"a\xFFz", "a\\xFFz", "a\\xFFz"},                      // no character at all
        {"cut\xC3", "cut\\xC3", "cut\\xC3"},                   // a sequence cut off at the end
        {"over\xC0\xAF", "over\\xC0\\xAF", "over\\xC0\\xAF"},  // an overlong "/"
        {"c1\xC2\x85", "c1\\xC2\\x85", "c1\\xC2\\x85"},        // NEL, a line break of its own
    };
    for (const Case& c : cases) {
        SetMessagesTakeUtf8(true);
        EXPECT_EQ(Printable(c.name), c.utf8) << c.name;
        SetMessagesTakeUtf8(false);
        EXPECT_EQ(Printable(c.name), c.ascii) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick

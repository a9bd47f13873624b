// The MMBasic name rule that every CSUB name must pass before anything is built.
#include <gtest/gtest.h>

#include "csub/basic_limits.h"

namespace tarnwick {
namespace {

TEST(BasicLimits, NameRule) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"ADDER", true},                              // upper case
        {"add_2.v1", true},                           // digits, "_" and "." after the first
        {"_private", true},                           // "_" first
        {"abcdefghijklmnopqrstuvwxyz012345", true},   // exactly 32
        {"abcdefghijklmnopqrstuvwxyz0123456", false},  // 33
        {"", false},                                  // empty
        {"2fast", false},                             // digit first
        {".dot", false},                              // "." first
        {"my file", false},                           // space
        {"it's", false},                              // quote
        {"a\"b", false},                              // double quote
        {"x\r\nPRINT 1", false},                      // a line break would inject BASIC lines
        {"caf\xC3\xA9", false},                       // bytes outside ASCII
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

}  // namespace
}  // namespace tarnwick

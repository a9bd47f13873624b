/*
 * Checks the conversions between text and the values a CSUB is called with. ParseTypeList turns a
 * comma-separated list into argument types, ParseValue reads one text as a given type, and
 * FormatValue writes a value back as BASIC would show it. Input that does not fit must throw
 * ArgumentError rather than be cut or wrapped.
 */
#include "emu/csub_values.h"

#include <gtest/gtest.h>

namespace tarnwick::emu {
namespace {

TEST(CsubValues, IntegersInTheFormsBasicUses) {
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"&HF0F0", 0xF0F0},
        {"0xff", 255},
        {"&B101", 5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"&HFFFFFFFFFFFFFFFF", -1},
    };
    // Hex digits give the 64-bit pattern, so sixteen Fs are -1, while a decimal must lie in the
    // signed range. 9223372036854775808 is thus refused below but accepted with a minus sign, as
    // INT64_MIN.
    for (const Case& c : cases) EXPECT_EQ(ParseValue(ArgType::Integer, c.text).integer, c.value) << c.text;
    for (const char* bad : {"", "4x", "1.5", "&H", "9223372036854775808", "&HG1"})
        EXPECT_THROW(ParseValue(ArgType::Integer, bad), ArgumentError) << bad;
}

TEST(CsubValues, FloatsAndStrings) {
    EXPECT_EQ(ParseValue(ArgType::Float, "1.25").real, 1.25);
    EXPECT_EQ(ParseValue(ArgType::Float, "-3e2").real, -300.0);
    EXPECT_EQ(ParseValue(ArgType::Float, "+2").real, 2.0);
    EXPECT_THROW(ParseValue(ArgType::Float, "one"), ArgumentError);
    EXPECT_THROW(ParseValue(ArgType::Float, "1.5x"), ArgumentError);
    // 255 characters is the longest string taken; one more is an error, not a shortened string.
    EXPECT_EQ(ParseValue(ArgType::String, std::string(255, 'a')).text.size(), 255u);
    EXPECT_THROW(ParseValue(ArgType::String, std::string(256, 'a')), ArgumentError);
}

TEST(CsubValues, FormattedAsBasicShowsThem) {
    EXPECT_EQ(FormatValue(CsubValue::Integer(-42)), "-42");
    EXPECT_EQ(FormatValue(CsubValue::Float(5.0)), "5");
    EXPECT_EQ(FormatValue(CsubValue::Float(0.1)), "0.1");
    EXPECT_EQ(FormatValue(CsubValue::String("")), "\"\"");
    EXPECT_EQ(FormatValue(CsubValue::String("HI")), "\"HI\"");
    // The length 5 counts A, CR, LF, B and the quote. The last three that are not letters cannot
    // stand inside a BASIC literal, so each becomes a CHR$ term joined with +.
    EXPECT_EQ(FormatValue(CsubValue::String(std::string("A\r\nB\"", 5))),
              "\"A\" + CHR$(13) + CHR$(10) + \"B\" + CHR$(34)");
}

TEST(CsubValues, TypeLists) {
    EXPECT_EQ(ParseTypeList("INTEGER, float,STRING"),
              (std::vector<ArgType>{ArgType::Integer, ArgType::Float, ArgType::String}));
    // A blank list means no parameters, whereas an empty entry beside a comma is an error.
    EXPECT_TRUE(ParseTypeList("  ").empty());
    // What the call-format comment writes for "int *a" as a first parameter: an empty entry.
    EXPECT_THROW(ParseTypeList(", INTEGER"), ArgumentError);
    EXPECT_THROW(ParseTypeList("INTEGERFLOAT"), ArgumentError);
    // One type and ten more make eleven, refused for their number since each entry is valid.
    std::string eleven = "INTEGER";
    for (int i = 0; i < 10; ++i) eleven += ",INTEGER";
    EXPECT_THROW(ParseTypeList(eleven), ArgumentError);
}

}  // namespace
}  // namespace tarnwick::emu

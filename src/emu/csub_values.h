#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::emu {

// The BASIC types a CSUB argument can have. MMBasic passes each as a pointer to the
// variable: INTEGER a 64-bit integer, FLOAT a double, STRING a length byte followed by
// up to 255 characters.
enum class ArgType { Integer, Float, String };

inline constexpr std::size_t kMaxArguments = 10;
inline constexpr std::size_t kMaxStringLength = 255;

class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct CsubValue {
    ArgType type = ArgType::Integer;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;  // STRING: the characters, at most 255

    static CsubValue Integer(std::int64_t v) { return {ArgType::Integer, v, 0.0, {}}; }
    static CsubValue Float(double v) { return {ArgType::Float, 0, v, {}}; }
    static CsubValue String(std::string v) { return {ArgType::String, 0, 0.0, std::move(v)}; }
    bool operator==(const CsubValue& other) const;
};

const char* TypeName(ArgType type);  // "INTEGER", "FLOAT", "STRING"

// "INTEGER, FLOAT, STRING" (any case; commas) -> types. An empty list is no argument.
// Throws ArgumentError for a word that is no BASIC type, an empty entry or more than 10.
std::vector<ArgType> ParseTypeList(const std::string& list);

// One argument from the command line: INTEGER as decimal, &H/0x hexadecimal or &B
// binary; FLOAT as a decimal number; STRING as it stands. Throws ArgumentError.
CsubValue ParseValue(ArgType type, const std::string& text);

// The value as BASIC shows it: INTEGER and FLOAT as numbers, STRING in quotes with
// control characters as CHR$(n).
std::string FormatValue(const CsubValue& value);

}  // namespace tarnwick::emu

/*
 * Turns typed text into CSUB arguments and back: a comma-separated list becomes argument types,
 * one text per argument becomes a typed value, and a value becomes text in BASIC notation. Text
 * that does not fit its type ends in an ArgumentError, so a value that is returned has been read
 * completely. The functions share no state and can be called in any order. Numbers go through
 * from_chars and to_chars, which ignore the locale, so the decimal point is a point on every
 * system.
 */
#include "emu/csub_values.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "common/text.h"

namespace tarnwick::emu {
namespace {

// Narrows the half-open range [b, e) from both ends; text of nothing but white space ends with b
// == e and gives "".
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// True only when the whole text is one number in this base. from_chars stops at the first foreign
// character, so "12x" fails on p == end, and a number beyond 64 bits fails through ec. After a
// failure `out` may still have been written ("12x" leaves 12 there).
bool ParseUnsigned(const std::string& digits, int base, std::uint64_t& out) {
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    auto [p, ec] = std::from_chars(digits.data(), end, out, base);
    return ec == std::errc() && p == end;
}

}  // namespace

// Compares only the member that `type` selects; what the other two hold plays no part.
bool CsubValue::operator==(const CsubValue& o) const {
    if (type != o.type) return false;
    switch (type) {
        case ArgType::Integer: return integer == o.integer;
        // Bit for bit, so that a NaN equals itself and -0 differs from 0.
        case ArgType::Float: return std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(o.real);
        case ArgType::String: return text == o.text;
    }
    return false;
}

const char* TypeName(ArgType type) {
    switch (type) {
        case ArgType::Integer: return "INTEGER";
        case ArgType::Float: return "FLOAT";
        case ArgType::String: return "STRING";
    }
    return "?";
}

std::vector<ArgType> ParseTypeList(const std::string& list) {
    std::vector<ArgType> types;
    if (Trim(list).empty()) return types;
    std::size_t start = 0;
    // Each pass takes the text from `start` to the next comma. An empty entry stays an entry: in
    // "INTEGER,,FLOAT" argument 2 is reported as missing, and so is the one after a trailing
    // comma.
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string word = Upper(Trim(list.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (word == "INTEGER")
            types.push_back(ArgType::Integer);
        else if (word == "FLOAT")
            types.push_back(ArgType::Float);
        else if (word == "STRING")
            types.push_back(ArgType::String);
        else
            throw ArgumentError("\"" + Trim(list) + "\": argument " + std::to_string(types.size() + 1) + " is " +
                                (word.empty() ? "missing" : "\"" + word + "\"") + ", not INTEGER, FLOAT or STRING");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (types.size() > kMaxArguments) throw ArgumentError("\"" + Trim(list) + "\": a CSUB takes at most 10 arguments");
    return types;
}

CsubValue ParseValue(ArgType type, const std::string& text) {
    switch (type) {
        case ArgType::Integer: {
            std::string t = Trim(text);
            bool negative = false;
            // The sign comes off before the prefix is looked at, so "-&H10" is read as -16.
            if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
                negative = t[0] == '-';
                t.erase(0, 1);
            }
            const std::string u = Upper(t);
            // Hexadecimal and binary may fill all 64 bits, so &HFFFFFFFFFFFFFFFF gives -1; a
            // decimal number has to lie in the signed range, whose negative side reaches one
            // further.
            std::uint64_t magnitude = 0;
            bool ok;
            if (u.rfind("&H", 0) == 0 || u.rfind("0X", 0) == 0)
                ok = ParseUnsigned(t.substr(2), 16, magnitude);
            else if (u.rfind("&B", 0) == 0)
                ok = ParseUnsigned(t.substr(2), 2, magnitude);
            else
                ok = ParseUnsigned(t, 10, magnitude) &&
                     magnitude <= (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
            if (!ok) throw ArgumentError("\"" + text + "\" is not an INTEGER");
            // Negated as an unsigned number, because the lowest INTEGER has no positive
            // counterpart: 0 - 0x8000000000000000 keeps its bits without a signed overflow.
            const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
            return CsubValue::Integer(value);
        }
        case ArgType::Float: {
            const std::string t = Trim(text);
            double v = 0;
            // from_chars takes no leading plus, so it is stepped over here; a lone "+" is left in
            // place and fails.
            const char* begin = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
            auto [p, ec] = std::from_chars(begin, t.data() + t.size(), v);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size())
                throw ArgumentError("\"" + text + "\" is not a FLOAT");
            return CsubValue::Float(v);
        }
        case ArgType::String:
            // Not trimmed, unlike the numbers: spaces belong to the string and count towards its
            // length.
            if (text.size() > kMaxStringLength)
                throw ArgumentError("a STRING holds at most 255 characters; this one has " +
                                    std::to_string(text.size()));
            return CsubValue::String(text);
    }
    throw ArgumentError("unknown type");
}

std::string FormatValue(const CsubValue& value) {
    switch (value.type) {
        case ArgType::Integer: return std::to_string(value.integer);
        case ArgType::Float: {
            if (std::isnan(value.real)) return "NaN";
            if (std::isinf(value.real)) return value.real < 0 ? "-Inf" : "Inf";
            char buf[64];
            // The shortest digits that read back as the same double, so 0.1 is shown as 0.1.
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value.real);
            return std::string(buf, ec == std::errc() ? p : buf);
        }
        case ArgType::String: {
            std::string out;
            // True while a quoted piece is open. The letter A, a tab and B come out as "A" +
            // CHR$(9) + "B"; a double quote goes out as CHR$(34), since it would end the piece.
            bool inQuotes = false;
            for (std::size_t i = 0; i < value.text.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(value.text[i]);
                // A letter of UTF-8 where the terminal shows them; any other byte of 128 and up
                // would reach it as a byte it cannot show.
                const std::size_t letter =
                    MessagesTakeUtf8() ? Utf8CharLength(std::string_view(value.text).substr(i)) : 0;
                if ((c >= 32 && c < 127 && c != '"') || letter > 0) {
                    if (!inQuotes) out += out.empty() ? "\"" : " + \"";
                    inQuotes = true;
                    out.append(value.text, i, letter > 0 ? letter : 1);
                    // The loop's own ++i steps over the letter's last byte.
                    if (letter > 0) i += letter - 1;
                } else {
                    if (inQuotes) out += "\"";
                    inQuotes = false;
                    out += (out.empty() ? "" : " + ") + std::string("CHR$(") + std::to_string(c) + ")";
                }
            }
            if (inQuotes) out += "\"";
            return out.empty() ? "\"\"" : out;
        }
    }
    return "?";
}

}  // namespace tarnwick::emu

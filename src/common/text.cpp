/*
 * Converts text between UTF-8, Latin-1 and the platform's code page, and prepares bytes for
 * messages. The Latin-1 conversions pass through code points, with DecodeUtf8 and AppendUtf8 as
 * the two ends. Two settings are shared by the whole program, the code page and whether messages
 * take UTF-8; they are plain globals without a lock, so set them before other threads read them.
 */
#include "common/text.h"

#include <cstdint>
#include <cstdio>

namespace tarnwick {

namespace {
const Utf8CodePage kUtf8;
const AnsiCodePage* g_platformCodePage = &kUtf8;
}  // namespace

const AnsiCodePage& PlatformCodePage() { return *g_platformCodePage; }
// The pointer is kept, not owned: the object must outlive its use here. Null goes back to the
// UTF-8 identity.
void SetPlatformCodePage(const AnsiCodePage* codePage) { g_platformCodePage = codePage ? codePage : &kUtf8; }

std::string Utf8CodePage::ToAnsi(std::string_view utf8) const {
    // The converted text never carries a NUL character.
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8)
        if (c != '\0') out.push_back(c);
    return out;
}

std::string Latin1CodePage::ToAnsi(std::string_view utf8) const {
    std::string out;
    // Characters above U+00FF arrive as '?', the default replacement of Latin1FromUtf8.
    for (char c : Latin1FromUtf8(utf8))
        if (c != '\0') out.push_back(c);
    return out;
}

std::string Latin1CodePage::FromAnsi(std::string_view ansi) const { return Utf8FromLatin1(ansi); }

// The lead byte tells the length and takes the top bits, and each later byte takes six more.
// U+00E9 gives C3 A9; U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // How many bytes should follow the lead byte. ASCII, continuation bytes, C0, C1 and F8
        // upwards get 0 and are taken singly below.
        const std::size_t extra = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : 0;
        if (extra > 0 && i + extra < s.size()) {
            // Strips the length marker: the mask is 1F, 0F or 07 for 1, 2 or 3 further bytes.
            char32_t c = b0 & (0x3F >> extra);
            bool ok = true;
            for (std::size_t k = 1; ok && k <= extra; ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                ok = (b & 0xC0) == 0x80;
                c = (c << 6) | (b & 0x3F);
            }
            if (ok) {
                out.push_back(c);
                i += extra + 1;
                continue;
            }
        }
        out.push_back(b0);  // ASCII, or a stray byte taken as Latin-1
        // Moves on by one byte only, so what follows a broken lead is decoded on its own: E2 41
        // gives U+00E2, then "A".
        ++i;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::string Utf8FromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The cast matters where char is signed: E9 would otherwise widen to a huge code point instead
    // of U+00E9.
    for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

bool FitsLatin1(std::string_view utf8) {
    // A malformed byte decodes to at most U+00FF and therefore counts as fitting.
    for (char32_t c : DecodeUtf8(utf8))
        if (c > 0xFF) return false;
    return true;
}

std::string Latin1FromUtf8(std::string_view utf8, char replacement) {
    std::string out;
    for (char32_t c : DecodeUtf8(utf8)) out.push_back(c > 0xFF ? replacement : static_cast<char>(c));
    return out;
}

std::int32_t ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // 64 bits leave room for the next digit, since the value is capped after each one. The cap is
    // one above INT32_MAX so that "-2147483648" stays exact, while "99999999999" ends as
    // INT32_MAX.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;  // saturate like strtol, then clamp below
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

namespace {
bool g_MessagesTakeUtf8 = false;
}  // namespace

void SetMessagesTakeUtf8(bool utf8) { g_MessagesTakeUtf8 = utf8; }
bool MessagesTakeUtf8() { return g_MessagesTakeUtf8; }

// Stricter than DecodeUtf8: a caller copies the bytes unchanged when the result is above 0, so the
// value is checked as well as the byte pattern.
std::size_t Utf8CharLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    std::size_t length = 0;
    // The smallest value that needs this length. E0 81 81 decodes to 0x41, below 0x800, and is
    // refused as overlong.
    char32_t least = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    char32_t value = c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b(i) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF; no C1 control characters.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF || value < 0xA0) return 0;
    return length;
}

std::string Printable(std::string_view bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        // With the setting off the length is 0, so C3 A9 comes out as \xC3\xA9; with it on, both
        // bytes are copied together.
        if (const std::size_t length = g_MessagesTakeUtf8 ? Utf8CharLength(bytes.substr(i)) : 0; length > 0) {
            shown.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        shown += escape;
        ++i;
    }
    return shown;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Written out instead of using tolower, so that the locale has no say and bytes from 80 up
    // stay as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Must come before the loop, which indexes `b` by the length of `a`.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace tarnwick

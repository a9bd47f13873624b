#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// Text in the core is UTF-8 wherever the Windows tool holds a wide (UTF-16)
// string: paths, option strings, everything shown. The narrow fields of the
// settings (CSUB name, port name), the .bas text, the batch file and all that
// goes over the serial line are 8-bit text in the "ANSI code page".
//
// AnsiCodePage converts between the two. On Windows it is the system's ANSI
// code page; on other systems the locale's text is UTF-8, so the conversion
// is the identity.
class AnsiCodePage {
public:
    virtual ~AnsiCodePage() = default;
    virtual std::string ToAnsi(std::string_view utf8) const = 0;
    virtual std::string FromAnsi(std::string_view ansi) const = 0;
};

class Utf8CodePage final : public AnsiCodePage {
public:
    std::string ToAnsi(std::string_view utf8) const override;
    std::string FromAnsi(std::string_view ansi) const override { return std::string(ansi); }
};

// ISO 8859-1, the code page that tests use to stand in for Windows-1252.
// Characters it cannot hold become '?', the code page's default character.
class Latin1CodePage final : public AnsiCodePage {
public:
    std::string ToAnsi(std::string_view utf8) const override;
    std::string FromAnsi(std::string_view ansi) const override;
};

// The code page of this platform (identity on POSIX; set by the Windows front end).
const AnsiCodePage& PlatformCodePage();
void SetPlatformCodePage(const AnsiCodePage* codePage);

// UTF-8 helpers. Decoding never fails: a malformed byte decodes as itself (U+0080..U+00FF),
// so that Latin-1 text read by mistake survives a round trip.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t c);
std::string Utf8FromLatin1(std::string_view bytes);
// True when every character of `utf8` is below U+0100 (so it has a one-byte form).
bool FitsLatin1(std::string_view utf8);
// Each character below U+0100 as its byte; others as `replacement`.
std::string Latin1FromUtf8(std::string_view utf8, char replacement = '?');

// Whether the messages' reader takes UTF-8 (a terminal whose locale is UTF-8): set once by
// the front end, false until then.
void SetMessagesTakeUtf8(bool utf8);
bool MessagesTakeUtf8();
// The length of the well-formed UTF-8 character of 2 to 4 bytes at the start of `text`;
// 0 when there is none (an ASCII byte, or bytes that are not UTF-8).
std::size_t Utf8CharLength(std::string_view text);
// `bytes` as they can stand in a message on one line: printable ASCII as it is, well-formed
// UTF-8 as it is where messages take UTF-8, every other byte as \xNN.
std::string Printable(std::string_view bytes);

// Whether two texts are the same when ASCII letters are compared without regard to case
// ("com7" and "COM7", "_csub.BAS" and "_CSub.bas"); other bytes must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// "%d"-style decimal parse as the C library's atoi/wcstol does it: leading white space,
// an optional sign, then digits up to the first non-digit; no digits gives 0.
std::int32_t ParseLeadingInt(std::string_view text);

}  // namespace tarnwick

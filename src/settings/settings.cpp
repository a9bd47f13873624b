#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/paths.h"

namespace tarnwick {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The reads go into a buffer of 260 characters, one of them for the terminator.
constexpr std::size_t kReadLimit = 259;

// The ten values as UTF-8 text, in file order.
std::array<std::string, 10> FileValues(const SettingsRecord& r, const AnsiCodePage& codePage) {
    return {r.m_CompilerFolder,  r.m_SourceFile,    r.m_SourceName,
            r.m_SourceFolder,    codePage.FromAnsi(r.m_CsubName),
            r.m_CompilerOptions, r.m_LinkerOptions, std::to_string(r.m_BaudRate),
            codePage.FromAnsi(r.m_ComPort), r.m_TestFile};
}

// Reads lines the way a text stream's getline into a fixed buffer does.
class LineReader {
public:
    explicit LineReader(std::u32string text) : m_Text(std::move(text)) {}

    std::u32string Next() {
        std::u32string line;
        if (m_Failed || m_AtEnd) return line;
        while (true) {
            if (m_Pos >= m_Text.size()) {
                m_AtEnd = true;
                if (line.empty()) m_Failed = true;  // nothing left to read
                return line;
            }
            const char32_t c = m_Text[m_Pos];
            if (c == U'\n') {
                ++m_Pos;
                return line;
            }
            if (c == U'\r' && m_Pos + 1 < m_Text.size() && m_Text[m_Pos + 1] == U'\n') {
                m_Pos += 2;
                return line;
            }
            if (line.size() == kReadLimit) {  // the line does not fit: the stream fails
                m_Failed = true;
                return line;
            }
            line.push_back(c);
            ++m_Pos;
        }
    }

private:
    std::u32string m_Text;
    std::size_t m_Pos = 0;
    bool m_Failed = false;
    bool m_AtEnd = false;
};

std::string ValueOf(std::u32string line) {
    const auto nul = line.find(U'\0');
    if (nul != std::u32string::npos) line.resize(nul);
    return EncodeUtf8(line);
}

std::string ReadWholeFile(std::ifstream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Digits with an optional sign, and spaces or tabs around them only.
bool IsDecimalNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string SettingsFileBytes(const SettingsRecord& record, const AnsiCodePage& codePage) {
    const auto values = FileValues(record, codePage);
    bool fitsOneByte = true;
    for (const std::string& v : values) fitsOneByte = fitsOneByte && FitsLatin1(v);

    std::string bytes = fitsOneByte ? std::string() : std::string(kUtf8Bom);
    for (const std::string& v : values) {
        bytes += fitsOneByte ? Latin1FromUtf8(v) : EncodeUtf8(DecodeUtf8(v));
        bytes += "\r\n";
    }
    return bytes;
}

void ParseSettingsBytes(std::string_view bytes, SettingsRecord& r, const AnsiCodePage& codePage) {
    const bool utf8 = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    LineReader reader(utf8 ? DecodeUtf8(bytes.substr(kUtf8Bom.size())) : DecodeUtf8(Utf8FromLatin1(bytes)));
    // Every value is stored whether or not its read succeeded.
    r.m_CompilerFolder = ValueOf(reader.Next());
    r.m_SourceFile = ValueOf(reader.Next());
    r.m_SourceName = ValueOf(reader.Next());
    r.m_SourceFolder = ValueOf(reader.Next());
    r.m_CsubName = codePage.ToAnsi(ValueOf(reader.Next()));
    r.m_CompilerOptions = ValueOf(reader.Next());
    r.m_LinkerOptions = ValueOf(reader.Next());
    r.m_BaudRate = ParseLeadingInt(ValueOf(reader.Next()));
    r.m_ComPort = codePage.ToAnsi(ValueOf(reader.Next()));
    r.m_TestFile = ValueOf(reader.Next());
}

std::optional<SettingsFileProblem> CheckSettingsBytes(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    std::size_t pos = 0;
    for (int line = 1; line <= 10; ++line) {
        if (pos >= bytes.size())
            return SettingsFileProblem{line, "is missing: a settings file has 10 lines, this one " +
                                                 std::to_string(line - 1)};
        const std::size_t lf = std::min(bytes.find('\n', pos), bytes.size());
        std::string_view text = bytes.substr(pos, lf - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        for (unsigned char c : text) {
            if ((c >= 0x20 && c != 0x7F) || c == '\t') continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return SettingsFileProblem{line, std::string("holds the byte ") + hex + ", which is not text"};
        }
        // Characters, not bytes, in a UTF-8 file: continuation bytes do not count.
        std::size_t characters = 0;
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        if (characters > kReadLimit)
            return SettingsFileProblem{line, "is longer than the " + std::to_string(kReadLimit) +
                                                 " characters a settings line may hold"};
        if (line == 8 && !IsDecimalNumber(text)) return SettingsFileProblem{line, "should hold the baud rate, a number"};
        pos = lf + 1;
    }
    return std::nullopt;
}

bool SaveSettingsFile(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage,
                      std::string* reason) {
    namespace fs = std::filesystem;
    fs::path target = PathFromUtf8(path);
    std::error_code ec;
    // A link to a shared settings file stays a link: the file it names is replaced.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    fs::path temporary = target;
    temporary += ".tmp";
    const auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (reason) *reason = why;
        return false;
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return fail(std::strerror(errno));
        out << SettingsFileBytes(record, codePage);
        out.flush();
        if (!out) return fail(std::strerror(errno));
        out.close();
        if (!out) return fail(std::strerror(errno));
    }
    fs::rename(temporary, target, ec);
    if (ec) return fail(ec.message());
    return true;
}

bool LoadSettingsFile(const std::string& path, SettingsRecord& record, const AnsiCodePage& codePage) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in.is_open()) return false;
    ParseSettingsBytes(ReadWholeFile(in), record, codePage);
    return true;
}

std::string BaudRateProblem(std::string_view what, std::string_view value) {
    // Appended piece by piece: "literal" + std::string makes GCC 12 warn about a memcpy that
    // cannot happen (-Wrestrict, GCC bug 105651).
    std::string range = std::to_string(kMinBaudRate);
    range += " to ";
    range += std::to_string(kMaxBaudRate);
    std::string problem(what);
    if (!problem.empty()) problem += ' ';
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        if (what.empty()) {
            problem += '"';
            problem += value;
            problem += "\" is not a number: a serial port runs at ";
        } else {
            problem += "takes a number, such as 115200 (a serial port runs at ";
        }
        problem += range;
        problem += what.empty() ? " baud" : " baud)";
        return problem;
    }
    const std::string digits(value.substr(std::min(value.find_first_not_of('0'), value.size())));
    if (digits.size() <= 9 && std::stol("0" + digits) >= kMinBaudRate && std::stol("0" + digits) <= kMaxBaudRate)
        return "";
    problem += value;
    problem += " cannot work: a serial port runs at ";
    problem += range;
    problem += " baud";
    return problem;
}

}  // namespace tarnwick

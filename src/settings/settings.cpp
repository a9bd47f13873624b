/*
 * Turns the saved choices into the bytes of a settings file and back, and checks, loads and saves
 * that file. Saving runs from SettingValues through SettingsFileBytes into a temporary file, which
 * is then renamed over the target. Loading hands the whole file to ParseSettingsBytes, which pulls
 * its fields one after another from a LineReader. The lines carry no labels, so the order in
 * SettingValues and the order of the reads in ParseSettingsBytes must stay the same. Loading
 * reports no bad line; the strict check is separate, in SettingsFileProblemText, and touches no
 * record.
 */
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
#include "common/read_file.h"

namespace tarnwick {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The reads go into a buffer of 260 characters, one of them for the terminator.
constexpr std::size_t kReadLimit = 259;

// Reads lines the way a text stream's getline into a fixed buffer does.
class LineReader {
public:
    explicit LineReader(std::u32string text) : text_(std::move(text)) {}

    // Once a read has failed or met the end of the text, further calls return empty lines and do
    // not move on. A last line without a line end still counts: "COM3" at the very end is returned
    // whole.
    std::u32string Next() {
        std::u32string line;
        if (failed_ || atEnd_) return line;
        while (true) {
            if (pos_ >= text_.size()) {
                atEnd_ = true;
                if (line.empty()) failed_ = true;  // nothing left to read
                return line;
            }
            const char32_t c = text_[pos_];
            if (c == U'\n') {
                ++pos_;
                return line;
            }
            // A CR without a LF behind it falls through and is kept as an ordinary character of
            // the line.
            if (c == U'\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == U'\n') {
                pos_ += 2;
                return line;
            }
            // Tested after the line ends, so a line of exactly 259 characters followed by its LF
            // still succeeds; a 260th character makes it fail.
            if (line.size() == kReadLimit) {  // the line does not fit: the stream fails
                failed_ = true;
                return line;
            }
            line.push_back(c);
            ++pos_;
        }
    }

private:
    std::u32string text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool atEnd_ = false;
};

// A NUL does not end the line in LineReader, so the rest of the line is consumed and the next
// value still starts on its own line.
std::string ValueOf(std::u32string line) {
    const auto nul = line.find(U'\0');
    if (nul != std::u32string::npos) line.resize(nul);
    return EncodeUtf8(line);
}

// Digits with an optional sign, and spaces or tabs around them only.
bool IsDecimalNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // One sign at most is dropped: "-9600" passes, "+-9600" and a lone "-" do not. The size of the
    // number is not looked at.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::array<std::string, 10> SettingValues(const SettingsRecord& r) {
    return {r.compilerFolder, r.sourceFile,      r.sourceName,    r.sourceFolder,
            r.csubName,       r.compilerOptions, r.linkerOptions, std::to_string(r.baudRate),
            r.comPort,        r.testFile};
}

std::string EightBitText(std::string_view utf8, const AnsiCodePage& codePage) {
    return codePage.FromAnsi(codePage.ToAnsi(utf8));
}

std::string SettingsFileBytes(const SettingsRecord& record, const AnsiCodePage& codePage) {
    // A copy, so that the caller's record stays as it is. The two 8-bit fields are converted
    // before the Latin-1 test because a code page can yield characters above U+00FF: byte 0x80 of
    // Windows-1252 is U+20AC, which makes the whole file UTF-8.
    SettingsRecord eightBit = record;
    eightBit.csubName = EightBitText(record.csubName, codePage);
    eightBit.comPort = EightBitText(record.comPort, codePage);
    const auto values = SettingValues(eightBit);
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
    // Both branches give the reader code points, so its limit counts characters and not bytes.
    LineReader reader(utf8 ? DecodeUtf8(bytes.substr(kUtf8Bom.size())) : DecodeUtf8(Utf8FromLatin1(bytes)));
    // Every value is stored whether or not its read succeeded.
    r.compilerFolder = ValueOf(reader.Next());
    r.sourceFile = ValueOf(reader.Next());
    r.sourceName = ValueOf(reader.Next());
    r.sourceFolder = ValueOf(reader.Next());
    r.csubName = EightBitText(ValueOf(reader.Next()), codePage);
    r.compilerOptions = ValueOf(reader.Next());
    r.linkerOptions = ValueOf(reader.Next());
    // Taken without a range check; the limits in BaudRateProblem are not applied here.
    r.baudRate = ParseLeadingInt(ValueOf(reader.Next()));
    r.comPort = EightBitText(ValueOf(reader.Next()), codePage);
    r.testFile = ValueOf(reader.Next());
}

std::optional<SettingsFileProblem> CheckSettingsBytes(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    std::size_t pos = 0;
    for (int line = 1; line <= 10; ++line) {
        if (pos >= bytes.size())
            return SettingsFileProblem{
                line, "is missing: a settings file has 10 lines, this one " + std::to_string(line - 1)};
        const std::size_t lf = std::min(bytes.find('\n', pos), bytes.size());
        std::string_view text = bytes.substr(pos, lf - pos);
        // One CR at the end is dropped; any other CR reaches the loop below and is reported as
        // 0x0D.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // The bytes must be unsigned: as negative chars, those from 0x80 up would fail the
        // comparison with 0x20.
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
            return SettingsFileProblem{
                line, "is longer than the " + std::to_string(kReadLimit) + " characters a settings line may hold"};
        if (line == 8 && !IsDecimalNumber(text))
            return SettingsFileProblem{line, "should hold the baud rate, a number"};
        pos = lf + 1;
    }
    return std::nullopt;
}

Status SaveSettingsFile(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage) {
    namespace fs = std::filesystem;
    fs::path target = PathFromUtf8(path);
    std::error_code ec;
    // A link to a shared settings file stays a link: the file it names is replaced.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    // Named after the resolved target, so the temporary lies in the same folder and the rename
    // stays within one file system.
    fs::path temporary = target;
    temporary += ".tmp";
    // The callers build the reason from errno before this runs, so removing the temporary cannot
    // change it.
    const auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return Status(Error{why});
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return fail(std::strerror(errno));
        out << SettingsFileBytes(record, codePage);
        // Flushing pushes out the buffered bytes while a full disk can still be reported and the
        // old file is untouched.
        out.flush();
        if (!out) return fail(std::strerror(errno));
        out.close();
        if (!out) return fail(std::strerror(errno));
    }
    fs::rename(temporary, target, ec);
    if (ec) return fail(ec.message());
    return {};
}

// On false the record is untouched; on true every field has been overwritten, defaults included.
bool LoadSettingsFile(const std::string& path, SettingsRecord& record, const AnsiCodePage& codePage) {
    FileBytes bytes;
    if (ReadWholeFile(path, bytes) != ReadStatus::Ok) return false;
    ParseSettingsBytes(bytes.View(), record, codePage);
    return true;
}

std::string SettingsFileProblemText(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = PathFromUtf8(path);
    if (!fs::exists(file, ec)) return "";
    const std::string named = Utf8FromPath(fs::absolute(file, ec));
    // Asked before reading, so that a folder gets this message and not a read error.
    if (!fs::is_regular_file(file, ec)) return named + " is no file";
    FileBytes bytes;
    if (ReadWholeFile(path, bytes) != ReadStatus::Ok) return named + " cannot be read: " + WhyCannotRead(path);
    if (const auto problem = CheckSettingsBytes(bytes.View()))
        return named + " line " + std::to_string(problem->line) + " " + problem->what;
    return "";
}

}  // namespace tarnwick

#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "common/text.h"
#include "toolchain/option_defaults.h"

namespace tarnwick {

inline constexpr const char* kSettingsFileName = "KVELLConfig.txt";
inline constexpr std::int32_t kDefaultBaudRate = 115200;
inline constexpr const char* kDefaultComPort = "COM3";

// The user's saved choices, in the order of the settings file's ten lines. All text is
// UTF-8. csubName and comPort are 8-bit text in the file's first form: they hold only
// what the ANSI code page can (EightBitText).
struct SettingsRecord {
    std::string compilerFolder;  // ends with the path separator once chosen
    std::string sourceFile;
    std::string sourceName;
    std::string sourceFolder;  // ends with the path separator once chosen
    std::string csubName;
    std::string compilerOptions = kDefaultCompilerOptions;
    std::string linkerOptions = kDefaultLinkerOptions;
    std::int32_t baudRate = kDefaultBaudRate;
    std::string comPort = kDefaultComPort;
    std::string testFile;

    bool operator==(const SettingsRecord&) const = default;
};

// The names of the ten settings as the command line shows them, in file order.
inline constexpr std::array<const char*, 10> kSettingNames = {
    "compiler-folder",  "source-file",    "source-name", "source-folder", "csub-name",
    "compiler-options", "linker-options", "baud-rate",   "com-port",      "test-file"};

// The ten values as text, in file order.
std::array<std::string, 10> SettingValues(const SettingsRecord& record);

// What an 8-bit setting keeps of `utf8`: a character the code page has no byte for
// becomes the code page's default character ('?').
std::string EightBitText(std::string_view utf8, const AnsiCodePage& codePage);

// The file's bytes for a record: ten lines, each ended by CR LF. Normally one byte per
// character (ISO 8859-1). A value holding a character above U+00FF has no such byte, so
// then the whole file is written as UTF-8 behind a byte-order mark instead of losing it.
std::string SettingsFileBytes(const SettingsRecord& record, const AnsiCodePage& codePage);

// Reads the ten lines of a settings file into `record` the way the tool always has:
// each line read into a 260-character buffer (a longer line gives its first 259
// characters and spoils every later read), CR LF or LF ending a line, a missing line
// giving an empty value (baud rate 0), lines after the tenth ignored, and each value
// cut at its first NUL. A file that starts with the UTF-8 byte-order mark is decoded
// as UTF-8, any other as ISO 8859-1.
void ParseSettingsBytes(std::string_view bytes, SettingsRecord& record, const AnsiCodePage& codePage);

// Why bytes cannot be a settings file: the first of its ten lines that the tool could
// not read back as it wrote it. A line holding a byte that is no text (a control
// character other than tab, a CR without its LF), a line longer than the 259 characters
// a read takes, a missing line (fewer than ten), or a baud-rate line that is no number.
// Lines after the tenth are never read, so they are not looked at.
struct SettingsFileProblem {
    int line = 0;      // 1 to 10
    std::string what;  // "holds the byte 0x00, which is not text"
};
std::optional<SettingsFileProblem> CheckSettingsBytes(std::string_view bytes);

// Why the file at `path` cannot be taken as a settings file, naming it in full ("<path>
// line 3 holds the byte 0x00, which is not text", "<path> is no file", "<path> cannot be
// read: <reason>"); "" when it is a settings file or there is none.
std::string SettingsFileProblemText(const std::string& path);

// Writes the file whole or not at all: the bytes go to "<path>.tmp" beside it, which then
// replaces it, so that a full disk or a failed write never leaves half a settings file.
// When the file could not be written the error is the system's reason, and the old file
// is as it was.
Status SaveSettingsFile(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage);
// False when the file cannot be opened (nothing read).
bool LoadSettingsFile(const std::string& path, SettingsRecord& record, const AnsiCodePage& codePage);

}  // namespace tarnwick

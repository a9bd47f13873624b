#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolchain/option_defaults.h"
#include "common/text.h"

namespace tarnwick {

inline constexpr const char* kSettingsFileName = "KVELLConfig.txt";
inline constexpr std::int32_t kDefaultBaudRate = 115200;
inline constexpr const char* kDefaultComPort = "COM3";
// The rates a serial port can run at: from the slowest a POSIX terminal names (B50) to
// the fastest Linux names (B4000000). 0 or 1 can never work.
inline constexpr std::int32_t kMinBaudRate = 50;
inline constexpr std::int32_t kMaxBaudRate = 4000000;

// What is wrong with `value` as a baud rate, said of `what` ("baud-rate"; "" where the
// caller names the option itself); "" when it is a whole number from kMinBaudRate to kMaxBaudRate. Taken whole: a number that
// does not fit is refused, not cut to the largest int.
std::string BaudRateProblem(std::string_view what, std::string_view value);

// The user's saved choices, in the order of the settings file's ten lines.
// The "wide" fields are UTF-8; m_CsubName and m_ComPort are 8-bit text in the
// ANSI code page.
struct SettingsRecord {
    std::string m_CompilerFolder;  // ends with the path separator once chosen
    std::string m_SourceFile;
    std::string m_SourceName;
    std::string m_SourceFolder;    // ends with the path separator once chosen
    std::string m_CsubName;        // 8-bit
    std::string m_CompilerOptions = kDefaultCompilerOptions;
    std::string m_LinkerOptions = kDefaultLinkerOptions;
    std::int32_t m_BaudRate = kDefaultBaudRate;
    std::string m_ComPort = kDefaultComPort;  // 8-bit
    std::string m_TestFile;

    bool operator==(const SettingsRecord&) const = default;
};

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

// Writes the file whole or not at all: the bytes go to "<path>.tmp" beside it, which then
// replaces it, so that a full disk or a failed write never leaves half a settings file.
// False when the file could not be written, with the system's reason in `reason`; the old
// file is then as it was.
bool SaveSettingsFile(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage,
                      std::string* reason = nullptr);
// False when the file cannot be opened (nothing read).
bool LoadSettingsFile(const std::string& path, SettingsRecord& record, const AnsiCodePage& codePage);

}  // namespace tarnwick

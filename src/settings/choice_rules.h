#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/text.h"
#include "settings/settings.h"

namespace tarnwick {

// The rules for each saved choice, the same for the Windows tool and the command line.
// Each Choose* function changes the record only as far as the rule allows, and returns
// what the user is told: "" when there is nothing to say.

// Texts the user sees.
inline constexpr const char* kSourceNotCMessage = "WARNING\nA SOURCE FILE MUST BE a C File (.c)!";
inline constexpr const char* kTestNotBasMessage = "WARNING\nA TEST FILE MUST BE a MMBASIC File (.bas)!";
inline constexpr const char* kNotInFolderSuffix = " IS NOT IN THAT FOLDER!!";
inline constexpr const char* kSaveFailedMessage = "Problem Opening Config.txt in save mode!!";

#ifdef _WIN32
inline constexpr const char* kExecutableSuffix = ".exe";
#else
inline constexpr const char* kExecutableSuffix = "";
#endif

// The files a toolchain folder must hold, in the order they are checked:
// "arm-none-eabi-gcc.exe", "arm-none-eabi-ld.exe", "arm-gcc-link.ld" (no ".exe" off Windows).
inline constexpr int kToolchainFileCount = 3;
std::string ToolchainFileName(int index);

// Whether `fileName` is in `folder` (which ends with its separator), the way a front end
// looks for it.
using ToolchainFileCheck = std::function<bool(const std::string& folder, const std::string& fileName)>;

// The toolchain folder, `folder` ending with its separator: taken when it holds every
// toolchain file; otherwise the record keeps the folder it had and the answer names the
// first file missing ("arm-none-eabi-gcc IS NOT IN THAT FOLDER!!").
std::string ChooseToolchainFolder(SettingsRecord& record, const std::string& folder, const ToolchainFileCheck& present);

// The source file, a full path: taken with its base name and folder whatever it is; the
// answer warns when it is no C file.
std::string ChooseSourceFile(SettingsRecord& record, const std::string& file, char sep = kPathSep);

// The test file, a full path: taken whatever it is; the answer warns when it is no .bas file.
std::string ChooseTestFile(SettingsRecord& record, const std::string& file, char sep = kPathSep);

// The name of the merged CSUB: taken (as 8-bit text) when MMBasic can load a CSUB of that
// name; otherwise the record keeps its name and the answer says why.
std::string ChooseCsubName(SettingsRecord& record, const std::string& name, const AnsiCodePage& codePage);

// The serial port: taken as 8-bit text.
void ChoosePort(SettingsRecord& record, const std::string& port, const AnsiCodePage& codePage);

// The rates a serial port can run at: from the slowest a POSIX terminal names (B50) to
// the fastest Linux names (B4000000). 0 or 1 can never work.
inline constexpr std::int32_t kMinBaudRate = 50;
inline constexpr std::int32_t kMaxBaudRate = 4000000;

// What is wrong with `value` as a baud rate, said of `what` ("baud-rate"; "" where the
// caller names the option itself); "" when it is a whole number from kMinBaudRate to
// kMaxBaudRate. Taken whole: a number that does not fit is refused, not cut to the
// largest int.
std::string BaudRateProblem(std::string_view what, std::string_view value);

// "CURRENT: <port>, <rate>,8,N,1"
std::string PortLine(const std::string& port, std::int32_t baudRate);

// Saves the record; "" when it was saved, else the message for the user: the fixed
// first line, then the file's full path and the system's reason.
std::string SaveChoices(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage);

}  // namespace tarnwick

#pragma once
#include <functional>
#include <memory>
#include <string>

#include "common/clipboard.h"
#include "common/program_runner.h"

// The services each platform supplies to the portable core (posix/ and win32/).
namespace tarnwick::platform {

// Receives a "warning: ..." line when a copy may not have reached the clipboard.
using ClipboardWarning = std::function<void(const std::string&)>;
// The desktop clipboard; copies are skipped silently where there is none. A helper
// program that does not finish in time is left behind with a warning to `warn`.
std::unique_ptr<Clipboard> MakeClipboard(ClipboardWarning warn = {});
// Starts programs directly, without a shell.
std::unique_ptr<ProgramRunner> MakeProgramRunner();
// Full path of an executable found on PATH, or "" (".exe" is added on Windows).
std::string FindOnPath(const std::string& program);
// The folder that holds the running program, with a trailing separator.
std::string ExecutableFolder();
// The current working folder, with a trailing separator.
std::string CurrentFolder();

}  // namespace tarnwick::platform

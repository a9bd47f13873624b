#pragma once
#include <memory>
#include <string>

#include "common/clipboard.h"
#include "common/program_runner.h"

// The services each platform supplies to the portable core (posix/ and win32/).
namespace tarnwick::platform {

// The desktop clipboard; copies are skipped silently where there is none.
std::unique_ptr<Clipboard> MakeClipboard();
// Starts programs directly, without a shell.
std::unique_ptr<ProgramRunner> MakeProgramRunner();
// Full path of an executable found on PATH, or "" (".exe" is added on Windows).
std::string FindOnPath(const std::string& program);
// The folder that holds the running program, with a trailing separator.
std::string ExecutableFolder();
// The current working folder, with a trailing separator.
std::string CurrentFolder();

}  // namespace tarnwick::platform

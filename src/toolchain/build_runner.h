#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error_reporter.h"
#include "toolchain/batch_process.h"
#include "toolchain/build_script.h"

namespace tarnwick {

inline constexpr const char* kCompilerFolderNotSet = "COMPILER FOLDER MUST BE SET!!";
inline constexpr const char* kSourceFileNotSet = "C FILE MUST BE SET!!";
inline constexpr const char* kRunBatchOperation = "Run Batch";
// The script never ends by itself (every path through it waits for a key), so one that
// has ended within this time did not run.
inline constexpr std::uint32_t kBuildWaitMs = 2000;
// The command line is copied into a buffer of this many characters, terminator included.
inline constexpr std::size_t kCommandLineBuffer = 1000;

// "cmd.exe /C " followed by the batch file's name, without any folder.
std::string BuildCommandLine(const std::string& batchName);

// The child's environment: every string of the tool's own environment in order, then
// "myvar=xx", each ended by NUL, and the closing NUL.
std::string BuildEnvironmentBlock(const std::vector<std::string>& ownEnvironment);

// "<operation> failed with error <code>: <system text>"
std::string LastErrorMessage(const std::string& operation, std::int32_t code, const std::string& systemText);

// Shows LastErrorMessage for the thread's last error in the ownerless "ERROR" box, then
// ends the process with the code as exit code. Never returns.
[[noreturn]] void ExitWithLastError(const std::string& operation, BatchLauncher& launcher, ErrorReporter& errorBox);

// What RunBuild needs of the window that owns the settings.
struct BuildRunnerInputs {
    std::string compilerFolder;
    std::string sourceFile;
    // Writes the batch file and says where it is (the window's WriteBuildScript).
    std::function<BuildScriptPlace()> writeBuildScript;
    // The main window's message box (titled "Tarnwick").
    std::function<void(const std::string&)> showMessage;
};

// What became of a RunBuild call that returned.
struct ScriptRun {
    bool started = false;         // false: a check refused, nothing was written or started
    std::uint32_t processId = 0;  // the interpreter that runs the script, when started
};

// Checks the two fields, has the batch file written, starts the command interpreter on it
// in the build folder and gives it kBuildWaitMs. A process that cannot be started or has
// already ended ends the tool through ExitWithLastError("Run Batch"). Otherwise the
// script keeps running in its console window and the call returns.
ScriptRun RunBuild(const BuildRunnerInputs& in, BatchLauncher& launcher, ErrorReporter& errorBox);

}  // namespace tarnwick

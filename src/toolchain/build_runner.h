#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error_reporter.h"
#include "common/expected.h"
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

// "cmd.exe /C " followed by the batch file's name, without any folder, when the file lies
// in the build folder (the working folder); else the interpreter is given its full path,
// quoted: cmd.exe /S /C ""<path>"".
std::string BuildCommandLine(const BuildScriptPlace& place);

// The child's environment: every string of the tool's own environment in order, then
// "myvar=xx", each ended by NUL, and the closing NUL.
std::string BuildEnvironmentBlock(const std::vector<std::string>& ownEnvironment);

// "<operation> failed with error <code>: <system text>"
std::string LastErrorMessage(const std::string& operation, std::int32_t code, const std::string& systemText);

// Said when the interpreter ended within kBuildWaitMs, which a batch file that ran never
// does (every way through it waits for a key); the path of the batch file follows.
inline constexpr const char* kBuildEndedAtOnceMessage =
    "The build ended at once: its command window closed before the compiler ran. Check the toolchain folder "
    "(CHANGE TOOL CHAIN FOLDER: the toolchain's bin folder) and that this batch file can run:";

// What RunBuild needs of the window that owns the settings.
struct BuildRunnerInputs {
    std::string compilerFolder;
    std::string sourceFile;
    // Writes the batch file and says where it is (the window's WriteBuildScript), or why
    // it could not.
    std::function<Expected<BuildScriptPlace>()> writeBuildScript;
    // The main window's message box (titled "Tarnwick").
    std::function<void(const std::string&)> showMessage;
};

// What became of a RunBuild call that returned.
struct ScriptRun {
    bool started = false;         // false: a check refused, nothing was written or started
    bool failed = false;          // the batch file or the interpreter failed, and it was said
    std::uint32_t processId = 0;  // the interpreter that runs the script, when started
};

// Checks the two fields, has the batch file written, starts the command interpreter on it
// in the build folder and gives it kBuildWaitMs. A batch file that cannot be written, a
// process that cannot be started ("Run Batch failed with error N: ...") or one that has
// already ended is reported in the "ERROR" box and nothing more happens: the tool stays.
// Otherwise the script keeps running in its console window and the call returns.
ScriptRun RunBuild(const BuildRunnerInputs& in, BatchLauncher& launcher, ErrorReporter& errorBox);

}  // namespace tarnwick

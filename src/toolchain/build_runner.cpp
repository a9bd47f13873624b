#include "toolchain/build_runner.h"

#include <cstdlib>

namespace tarnwick {

std::string BuildCommandLine(const std::string& batchName) { return "cmd.exe /C " + batchName; }

std::string BuildEnvironmentBlock(const std::vector<std::string>& ownEnvironment) {
    std::string block;
    for (const std::string& entry : ownEnvironment) {
        block += entry;
        block.push_back('\0');
    }
    block += "myvar=xx";
    block.push_back('\0');
    block.push_back('\0');
    return block;
}

std::string LastErrorMessage(const std::string& operation, std::int32_t code, const std::string& systemText) {
    // The tool formats into a buffer of (name + text + 40) characters; the fixed part and
    // the longest code take 34 of those 40, so the text is never cut.
    return operation + " failed with error " + std::to_string(code) + ": " + systemText;
}

void ExitWithLastError(const std::string& operation, BatchLauncher& launcher, ErrorReporter& errorBox) {
    const std::int32_t code = launcher.LastErrorCode();  // first, before any other call can change it
    errorBox.ShowError(LastErrorMessage(operation, code, launcher.SystemErrorText(code)));
    launcher.ExitProcess(code);
    std::abort();  // not reached: ExitProcess does not return
}

ScriptRun RunBuild(const BuildRunnerInputs& in, BatchLauncher& launcher, ErrorReporter& errorBox) {
    if (in.compilerFolder.empty()) {
        in.showMessage(kCompilerFolderNotSet);
        return {};
    }
    if (in.sourceFile.empty()) {
        in.showMessage(kSourceFileNotSet);
        return {};
    }
    const BuildScriptPlace place = in.writeBuildScript();
    const std::string block = BuildEnvironmentBlock(launcher.EnvironmentStrings());
    const std::string commandLine = BuildCommandLine(place.batchName);
    // The batch name is always "Pellvan.bat", so the line always fits its buffer.
    std::unique_ptr<BatchProcess> process = launcher.Start(commandLine, place.buildFolder, block);
    if (!process) ExitWithLastError(kRunBatchOperation, launcher, errorBox);
    if (process->WaitForExit(kBuildWaitMs) == BatchWait::Ended)
        ExitWithLastError(kRunBatchOperation, launcher, errorBox);
    ScriptRun run{true, process->ProcessId()};
    process.reset();  // the script runs on; the tool no longer holds it
    return run;
}

}  // namespace tarnwick

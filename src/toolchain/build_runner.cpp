#include "toolchain/build_runner.h"

namespace tarnwick {

std::string BuildCommandLine(const BuildScriptPlace& place) {
    if (place.InBuildFolder()) return "cmd.exe /C " + place.batchName;
    // /S: the interpreter takes off the outer quotes and nothing else, so the path inside
    // keeps its own (spaces and all).
    return "cmd.exe /S /C \"\"" + place.Path() + "\"\"";
}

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

namespace {

ScriptRun Failed() {
    ScriptRun run;
    run.failed = true;
    return run;
}

}  // namespace

ScriptRun RunBuild(const BuildRunnerInputs& in, BatchLauncher& launcher, ErrorReporter& errorBox) {
    if (in.compilerFolder.empty()) {
        in.showMessage(kCompilerFolderNotSet);
        return {};
    }
    if (in.sourceFile.empty()) {
        in.showMessage(kSourceFileNotSet);
        return {};
    }
    const Expected<BuildScriptPlace> place = in.writeBuildScript();
    if (!place) {
        errorBox.ShowError(place.Error().message);
        return Failed();
    }
    const std::string block = BuildEnvironmentBlock(launcher.EnvironmentStrings());
    const std::string commandLine = BuildCommandLine(*place);
    if (commandLine.size() >= kCommandLineBuffer) {
        errorBox.ShowError("The build's command line is too long for Windows: " + commandLine);
        return Failed();
    }
    std::unique_ptr<BatchProcess> process = launcher.Start(commandLine, place->buildFolder, block);
    if (!process) {
        const std::int32_t code = launcher.LastErrorCode();  // first, before any other call can change it
        errorBox.ShowError(LastErrorMessage(kRunBatchOperation, code, launcher.SystemErrorText(code)));
        return Failed();
    }
    if (process->WaitForExit(kBuildWaitMs) == BatchWait::Ended) {
        errorBox.ShowError(std::string(kBuildEndedAtOnceMessage) + "\n" + place->Path());
        return Failed();
    }
    ScriptRun run;
    run.started = true;
    run.processId = process->ProcessId();
    process.reset();  // the script runs on; the tool no longer holds it
    return run;
}

}  // namespace tarnwick

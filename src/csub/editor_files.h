#pragma once
// What an editor needs to know of a CSUB project: how its source is compiled
// (compile_commands.json, which clangd and VS Code's C extensions read, so that the
// firmware's names and the ARM C library's headers resolve) and how it is built, with the
// messages of the build placed in the source (.vscode/tasks.json and its problem matcher).
#include <string>
#include <string_view>
#include <vector>

#include "common/program_runner.h"

namespace tarnwick {

// The regular expression of the build task's problem matcher: "FILE:LINE: error: TEXT"
// as our own messages about a place in a source say it, and "FILE:LINE:COL: error: TEXT"
// as gcc says it; "warning:" and "note:" alike. Groups: file, line, column, severity,
// message. Written for JavaScript (VS Code) and taken alike by Python's re.
inline constexpr const char* kProblemMatcherRegexp = R"(^(.*?):(\d+):(?:(\d+):)?\s+(error|warning|note):\s+(.*)$)";

// The folders gcc searches for <...> includes, in its order, from what `gcc -v -E` says
// between "#include <...> search starts here:" and "End of search list.".
std::vector<std::string> SystemIncludeFolders(std::string_view gccVerboseOutput);

// The toolchain's own include folders for a compile command (the compiler's full path
// first, then its options, as CompileArguments gives them with the program replaced):
// the same options, preprocessing only, verbose. The compiler runs in `workFolder`. An
// empty list when it cannot be run or says nothing of them.
std::vector<std::string> ToolchainIncludeFolders(ProgramRunner& runner,
                                                 const std::vector<std::string>& compileArguments,
                                                 const std::string& workFolder);

// compile_commands.json for one source: the compile command as the build runs it in
// `directory`, with the toolchain's include folders added as -isystem (clangd does not run
// a cross compiler to ask for them) and -ffreestanding (a CSUB's main takes what the
// board passes).
std::string CompileCommandsJson(const std::string& directory, const std::string& sourceFile,
                                const std::vector<std::string>& compileArguments,
                                const std::vector<std::string>& systemIncludeFolders);

// One task of .vscode/tasks.json: a program run in the project's folder.
struct EditorTask {
    std::string label;
    std::string program;
    std::vector<std::string> args;
    bool build = false;  // the default build task (Ctrl+Shift+B), with the problem matcher
};

// .vscode/tasks.json holding `tasks`.
std::string VsCodeTasksJson(const std::vector<EditorTask>& tasks);

}  // namespace tarnwick

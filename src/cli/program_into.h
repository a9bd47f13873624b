#pragma once
// --into PROGRAM.bas of merge, join and watch: the blocks a build writes go into the
// user's program too, in place of their older versions, so that the program can be sent
// and run as it is.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace tarnwick::cli {

// Adds --into to `cmd`.
void AddIntoOption(CLI::App* cmd, std::string& program);

// Looks at the program before anything is built. Throws UsageError when it is no .bas
// file that is there, or is the CSUB file that the build of `source` writes; returns
// why its blocks cannot be replaced (a CSUB without END CSUB, two blocks of one name,
// with the line), or nothing when it is fine.
std::optional<std::string> IntoProgramProblem(const std::string& program, const std::string& source);

// What became of the program after a build.
struct IntoOutcome {
    bool changed = false;
    std::string line;     // "replaced CSUB BLINK (12 → 14 lines), added CSUB FADE", or why it was not changed
    std::string warning;  // "" or a "warning: ..." about what MMBasic will not load
};

// Puts the blocks of the CSUB file `csubPath` into `program` and replaces the program
// atomically; it is left as it was when anything fails.
IntoOutcome PutBuildIntoProgram(const std::string& program, const std::string& csubPath);

// IntoOutcome on the command line: the line on stdout (or stderr, when nothing changed)
// and the exit code.
int ReportInto(const IntoOutcome& outcome);

}  // namespace tarnwick::cli

#pragma once
// --into PROGRAM.bas of merge, join and watch: the blocks a build writes go into the
// user's program too, in place of their older versions, so that the program can be sent
// and run as it is.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "csub/program_into.h"

namespace tarnwick::cli {

// Adds --into to `cmd`.
void AddIntoOption(CLI::App* cmd, std::string& program);

// Looks at the program before anything is built. Throws UsageError when it is no .bas
// file that is there, or is the CSUB file that the build of `source` writes; returns
// why its blocks cannot be replaced (a CSUB without END CSUB, two blocks of one name,
// with the line), or nothing when it is fine.
std::optional<std::string> IntoProgramProblem(const std::string& program, const std::string& source);

// IntoOutcome on the command line: the line on stdout (or stderr, when nothing changed)
// and the exit code.
int ReportInto(const IntoOutcome& outcome);

}  // namespace tarnwick::cli

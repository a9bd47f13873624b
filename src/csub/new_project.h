#pragma once
// What a CSUB project starts from (tarnwick new): a C source that uses the board's header,
// and a BASIC program that calls the CSUB and carries its block, so that the first build
// with --into finds the block it replaces and the program can be sent as it is.
#include <string>
#include <string_view>
#include <vector>

#include "common/board.h"

namespace tarnwick {

// The header of the firmware's routines for a board ("cmm2.h", "picomite.h"), and the
// folder of the examples that holds it ("cmm2", "picomite").
std::string BoardHeaderName(const Board& board);
std::string BoardExamplesFolder(const Board& board);

// Why `name` cannot name a project's files: a control character or a double quote (the
// board takes a file's name between quotes, and a line break would end the command).
// "" when it can.
std::string ProjectNameProblem(std::string_view name);

// The files of a project named `projectName` (its files are <projectName>.c and
// <projectName>.bas) whose CSUB is `csubName` (a name IsBasicName takes).
struct NewProject {
    const Board& board;
    std::string projectName;
    std::string csubName;
};

// The C source: main takes two INTEGER arguments and prints through the firmware.
std::string NewProjectSource(const NewProject& project);

// The BASIC program, with CR LF line ends, and at its end the CSUB block put in by the
// code that --into uses. Until the first build the block holds a function that only
// returns, so that a program sent before it is built does no harm.
std::string NewProjectProgram(const NewProject& project);

// The command line that builds the CSUB into the program ("merge", "blink.c", "--into",
// "blink.bas"): what the editor's build task runs and the program's comment names.
std::vector<std::string> ProjectBuildArguments(const NewProject& project);

}  // namespace tarnwick

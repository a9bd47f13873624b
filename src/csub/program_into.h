#pragma once
// A build's blocks put into the user's program (--into PROGRAM.bas of merge, join and
// watch), in place of their older versions, so that the program can be sent and run as
// it is. The file is replaced whole or not at all.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// What became of the program after a build.
struct IntoOutcome {
    bool changed = false;
    std::string line;     // "replaced CSUB BLINK (12 → 14 lines), added CSUB FADE", or why it was not changed
    std::string warning;  // "" or a "warning: ..." about what MMBasic will not load
};

// A program is a few hundred kilobytes at the most a board holds; more is no program.
inline constexpr std::uint64_t kMaxProgramBytes = 16u << 20;

// Reads a program or a CSUB file whole into `text`; why not, naming the file, otherwise.
std::optional<std::string> ReadProgramText(const std::string& path, std::string& text);

// Puts the blocks of the CSUB file `csubPath` into `program` and replaces the program
// atomically; it is left as it was when anything fails.
IntoOutcome PutBuildIntoProgram(const std::string& program, const std::string& csubPath);

}  // namespace tarnwick

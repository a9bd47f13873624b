/*
 * Handles a command's --into option: registers it, checks the named program before a build, and
 * turns the outcome into output and an exit code. The path tests come first, and the file is read
 * only once they pass. Unusable arguments are thrown as UsageError, while trouble in the program's
 * text comes back as a string.
 */
#include "cli/program_into.h"

#include <filesystem>
#include <iostream>

#include "cli/cli_support.h"
#include "common/paths.h"
#include "csub/bas_blocks.h"
#include "csub/csub_file_name.h"
#include "csub/program_blocks.h"
#include "csub/program_into.h"

namespace tarnwick::cli {
namespace fs = std::filesystem;

// CLI11 keeps a reference to `program` and fills it during parsing, so the string must outlive the
// parse.
void AddIntoOption(CLI::App* cmd, std::string& program) {
    cmd->add_option("--into", program,
                    "A BASIC program whose CSUB blocks of the same names are replaced by the new ones (the others "
                    "added at its end); the rest of it stays as it is")
        ->type_name("PROGRAM.bas");
}

std::optional<std::string> IntoProgramProblem(const std::string& program, const std::string& source) {
    std::error_code ec;
    // With `ec` this does not throw; a failed lookup gives a status that one of the next two tests
    // rejects.
    const fs::file_status status = fs::status(PathFromUtf8(program), ec);
    if (!fs::exists(status)) throw UsageError{"--into: no such file: " + program};
    if (!fs::is_regular_file(status)) throw UsageError{"--into: not a regular file: " + program};
    if (!IsBasFileName(program)) throw UsageError{"--into " + program + ": a program is a .bas file"};
    if (SamePath(PathFromUtf8(program), PathFromUtf8(CsubFileBeside(source))))
        throw UsageError{"--into " + program + " is the CSUB file this build writes: give the program that holds " +
                         "its blocks"};
    std::string text;
    if (auto problem = ReadProgramText(program, text)) return problem;
    try {
        LocateCsubBlocks(text);
    } catch (const CsubSourceError& e) {
        return program + ", " + e.what() + ": its blocks cannot be replaced; nothing was built or changed";
    }
    return std::nullopt;
}

int ReportInto(const IntoOutcome& outcome) {
    if (!outcome.changed) {
        std::cerr << "tarnwick: " << outcome.line << "\n";
        return kExitError;
    }
    // The flush puts this line out before any warning goes to stderr.
    std::cout << outcome.line << std::endl;
    if (!outcome.warning.empty()) std::cerr << outcome.warning << "\n";
    return kExitOk;
}

}  // namespace tarnwick::cli

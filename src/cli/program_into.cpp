#include "cli/program_into.h"

#include <filesystem>
#include <iostream>

#include "cli/cli_support.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "csub/bas_blocks.h"
#include "csub/basic_limits.h"
#include "csub/csub_file_name.h"
#include "csub/program_blocks.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

// A program is a few hundred kilobytes at the most a board holds; more is no program.
constexpr std::uint64_t kMaxProgramBytes = 16u << 20;

std::optional<std::string> ReadText(const std::string& path, std::string& text) {
    FileBytes bytes;
    const ReadStatus status = ReadWholeFile(path, bytes, kMaxProgramBytes);
    if (status == ReadStatus::TooLarge) return path + " is larger than a program can be";
    if (status != ReadStatus::Ok) return path + " cannot be read: " + WhyCannotRead(path);
    text.assign(bytes.View());
    return std::nullopt;
}

}  // namespace

void AddIntoOption(CLI::App* cmd, std::string& program) {
    cmd->add_option("--into", program,
                    "A BASIC program whose CSUB blocks of the same names are replaced by the new ones (the others "
                    "added at its end); the rest of it stays as it is")
        ->type_name("PROGRAM.bas");
}

std::optional<std::string> IntoProgramProblem(const std::string& program, const std::string& source) {
    std::error_code ec;
    const fs::file_status status = fs::status(PathFromUtf8(program), ec);
    if (!fs::exists(status)) throw UsageError{"--into: no such file: " + program};
    if (!fs::is_regular_file(status)) throw UsageError{"--into: not a regular file: " + program};
    if (!IsBasFileName(program)) throw UsageError{"--into " + program + ": a program is a .bas file"};
    if (SamePath(PathFromUtf8(program), PathFromUtf8(CsubFileBeside(source))))
        throw UsageError{"--into " + program + " is the CSUB file this build writes: give the program that holds " +
                         "its blocks"};
    std::string text;
    if (auto problem = ReadText(program, text)) return problem;
    try {
        LocateCsubBlocks(text);
    } catch (const CsubSourceError& e) {
        return program + ", " + e.what() + ": its blocks cannot be replaced; nothing was built or changed";
    }
    return std::nullopt;
}

IntoOutcome PutBuildIntoProgram(const std::string& program, const std::string& csubPath) {
    const std::string notChanged = program + " was not changed: ";
    std::string programText, csubText;
    if (auto problem = ReadText(program, programText)) return {false, notChanged + *problem, ""};
    if (auto problem = ReadText(csubPath, csubText)) return {false, notChanged + *problem, ""};
    ProgramWithBlocks updated;
    try {
        updated = PutCsubBlocksIntoProgram(programText, csubText);
    } catch (const CsubSourceError& e) {
        return {false, notChanged + e.what(), ""};
    }
    const ReplaceResult replaced = ReplaceFileContents(program, updated.text);
    if (replaced.status != ReplaceResult::Status::Replaced) return {false, notChanged + replaced.reason, ""};

    IntoOutcome outcome{true, DescribeCsubBlockChanges(updated.changes), ""};
    const std::size_t blocks = LocateCsubBlocks(updated.text).size();
    if (blocks > kMaxCsubBlocks)
        outcome.warning = "warning: " + FilePart(program) + " holds " + std::to_string(blocks) +
                          " CSUB blocks; MMBasic loads at most " + std::to_string(kMaxCsubBlocks) + " in one program";
    return outcome;
}

int ReportInto(const IntoOutcome& outcome) {
    if (!outcome.changed) {
        std::cerr << "tarnwick: " << outcome.line << "\n";
        return kExitError;
    }
    std::cout << outcome.line << std::endl;
    if (!outcome.warning.empty()) std::cerr << outcome.warning << "\n";
    return kExitOk;
}

}  // namespace tarnwick::cli

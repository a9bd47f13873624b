/*
 * Merges the blocks of a CSUB file into a BASIC program on disk. Both texts are read and merged in
 * memory before the program file is replaced, so an unreadable file or a malformed block ends the
 * work before that step.
 */
#include "csub/program_into.h"

#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "csub/bas_blocks.h"
#include "csub/basic_limits.h"
#include "csub/program_blocks.h"

namespace tarnwick {

// An empty result means success; on failure it holds the message and `text` keeps its old content.
std::optional<std::string> ReadProgramText(const std::string& path, std::string& text) {
    FileBytes bytes;
    const ReadStatus status = ReadWholeFile(path, bytes, kMaxProgramBytes);
    // Tested first, since the next check reports every other status as a read failure.
    if (status == ReadStatus::TooLarge) return path + " is larger than a program can be";
    if (status != ReadStatus::Ok) return path + " cannot be read: " + WhyCannotRead(path);
    text.assign(bytes.View());
    return std::nullopt;
}

IntoOutcome PutBuildIntoProgram(const std::string& program, const std::string& csubPath) {
    const std::string notChanged = program + " was not changed: ";
    std::string programText, csubText;
    if (auto problem = ReadProgramText(program, programText)) return {false, notChanged + *problem, ""};
    if (auto problem = ReadProgramText(csubPath, csubText)) return {false, notChanged + *problem, ""};
    ProgramWithBlocks updated;
    try {
        updated = PutCsubBlocksIntoProgram(programText, csubText);
    } catch (const CsubSourceError& e) {
        return {false, notChanged + e.what(), ""};
    }
    const ReplaceResult replaced = ReplaceFileContents(program, updated.text);
    if (replaced.status != ReplaceResult::Status::Replaced) return {false, notChanged + replaced.reason, ""};

    IntoOutcome outcome{true, DescribeCsubBlockChanges(updated.changes), ""};
    // Counted in the merged text because replaced blocks add nothing: 3 present and 2 fresh, one
    // sharing a name, give 4. Too many only warns, as the file is already replaced.
    const std::size_t blocks = LocateCsubBlocks(updated.text).size();
    if (blocks > kMaxCsubBlocks)
        outcome.warning = "warning: " + FilePart(program) + " holds " + std::to_string(blocks) +
                          " CSUB blocks; MMBasic loads at most " + std::to_string(kMaxCsubBlocks) + " in one program";
    return outcome;
}

}  // namespace tarnwick

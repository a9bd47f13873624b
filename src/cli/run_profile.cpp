/*
 * Prints the profile of an emulated call as JSON or text. If an ELF file is found and the entry
 * can be located in it, the profile builder gets a callback that looks up source lines; otherwise
 * it gets an empty one.
 */
#include "cli/run_profile.h"

#include "cli/csub_address.h"
#include "csub/csub_address.h"
#include "emu/call_profile.h"

namespace tarnwick::cli {

void PrintProfile(std::ostream& out, const CsubBlock& block, const emu::RunResult& run, const Board& board,
                  const std::string& basPath, const std::string& toolchain, bool json) {
    const std::string elf = ElfBesideCsub(basPath);
    emu::SourceLinesOf lines;
    if (!elf.empty()) {
        // The ELF file links the code elsewhere: the entry tells how far.
        const CsubAddress entry = LocateInCsub(block, run.loadAddress, run.entry, elf);
        if (entry.linked) {
            // Unsigned wraparound keeps this right even when the linked address is the higher one.
            // Loaded at 0x24000100 and linked at 0x100, the shift is 0x24000000.
            const std::uint32_t shift = run.entry - *entry.linked;
            lines = [&toolchain, elf, shift](const std::vector<std::uint32_t>& loaded) {
                std::vector<std::uint32_t> linked;
                for (const std::uint32_t a : loaded) linked.push_back(a - shift);
                return SourceLinesOf(toolchain, elf, linked);
            };
        }
    }
    const emu::CallProfile profile = emu::BuildProfile(run, block, board.core, lines);
    out << (json ? emu::ProfileJson(profile) : "\n" + emu::ProfileText(profile)) << std::flush;
}

}  // namespace tarnwick::cli

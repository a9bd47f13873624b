/*
 * Compares the ELF file's sections and relocations with the blocks that were written and words a
 * warning for what may fail on the board. CheckCsub runs the checks in turn over one shared
 * vector, so the order of its calls is the order the user reads. Kept relocations decide how much
 * must be inferred: without them, carried data is reported as unchecked and the branch
 * instructions are read instead.
 */
#include "csub/csub_check.h"

#include <algorithm>

#include "common/hex.h"
#include "csub/branch_check.h"
#include "csub/read_only_data.h"

namespace tarnwick {
namespace {

// Data the CSUB does not carry: writable data always (what the written code uses of it
// was an error already, where the relocations tell); read-only data where it did not go
// with the code although code may reach it.
void CheckDataSections(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings) {
    static const char* const kDataSections[] = {".data", ".bss", ".got", ".rodata"};
    const ReadOnlyData travels(image);
    const bool relocations = image.KeptRelocations();
    const bool carried = std::any_of(written.blocks.begin(), written.blocks.end(),
                                     [](const WrittenBlock& b) { return !b.data.Empty(); });
    // Each section gives at most one warning. Empty sections and those without SHF_ALLOC, such as
    // debug information, take no memory at run time and are passed over.
    for (std::size_t i = 0; i < image.SectionCount(); ++i) {
        const Elf32_Shdr& s = image.Section(i);
        if (s.sh_size == 0 || !(s.sh_flags & SHF_ALLOC)) continue;
        // Read-only data that can travel is left out when some block carries data, or when
        // relocations could show whether the code reaches it. With neither, nothing tells whether
        // the code needs it, so it is reported.
        if (!(s.sh_flags & SHF_WRITE) && travels.Carries(i) && (carried || relocations)) continue;
        const std::string name(image.SectionName(i));
        for (const char* data : kDataSections) {
            const std::string prefix = data;
            // Matches the section itself or a part of it after a dot: ".data.counter" counts as
            // ".data", but ".database" does not.
            if (name == prefix || name.rfind(prefix + ".", 0) == 0) {
                warnings.push_back("warning: section " + name + " holds " + std::to_string(s.sh_size) +
                                   " bytes: globals, statics and string literals are not part of a "
                                   "CSUB, which the CMM2 copies to an unknown address");
                break;
            }
        }
    }
}

// Walks a block's functions in address order and reports bytes between them that none covers. With
// one function at 0x100 of 0x20 bytes and the next at 0x130, coveredTo is 0x120 and 16 bytes are
// reported.
void CheckGaps(const WrittenCsub& written, std::vector<std::string>& warnings) {
    if (written.layout != Layout::Merge) return;
    for (const WrittenBlock& block : written.blocks) {
        std::vector<const WrittenFunction*> funcs;
        for (const WrittenFunction& f : block.functions) funcs.push_back(&f);
        // Sorts pointers, so the written order in the block stays as it is; functions at the same
        // address keep that order among themselves.
        std::stable_sort(funcs.begin(), funcs.end(),
                         [](const WrittenFunction* a, const WrittenFunction* b) { return a->address < b->address; });
        std::uint32_t coveredTo = 0;
        for (std::size_t i = 0; i < funcs.size(); ++i) {
            const WrittenFunction& f = *funcs[i];
            // The first function has nothing before it: coveredTo is still 0, and its whole
            // address would count as a gap.
            if (i > 0 && f.address > coveredTo) {
                const std::string before(funcs[i - 1]->name), name(f.name);
                warnings.push_back("warning: " + std::to_string(f.address - coveredTo) +
                                   " bytes of the code section at " + HexAddress(coveredTo) + " (between " + before +
                                   " and " + name + ") are in no written function: the CSUB does not hold them, and " +
                                   name + " does not sit at its linked offset");
            }
            // The maximum matters when functions overlap: after 0x100 to 0x140, one from 0x110 to
            // 0x120 must not pull the end back and make a false gap.
            coveredTo = std::max(coveredTo, f.address + f.ByteCount());
        }
    }
}

}  // namespace

// Read-only data carried without the relocations that show how the code reaches it.
void CheckUncheckedData(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings) {
    std::size_t bytes = 0;
    // A block may have an ELF image of its own, whose relocations then count; the others are
    // judged by the image passed in.
    for (const WrittenBlock& b : written.blocks)
        if (!b.data.Empty() && !(b.image ? *b.image : image).KeptRelocations()) bytes += b.data.bytes.size();
    if (bytes > 0)
        warnings.push_back("warning: " + std::to_string(bytes) +
                           " bytes of read-only data go with the code, but the ELF file kept no relocations to show "
                           "how the code reaches them: link with --emit-relocs, so that tables of pointers and the "
                           "global offset table are found before they fail on the board");
}

std::vector<std::string> CheckCsub(const ElfImage& image, const WrittenCsub& written) {
    std::vector<std::string> warnings;
    CheckDataSections(image, written, warnings);
    CheckUncheckedData(image, written, warnings);
    CheckGaps(written, warnings);
    // With the linker's relocations the conversion's own check saw every reference; without
    // them only the branch instructions can be read.
    if (!image.KeptRelocations()) CheckBranches(image, written, warnings);
    return warnings;
}

}  // namespace tarnwick

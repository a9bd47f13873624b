#include "csub/branch_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "common/hex.h"
#include "csub/address_ranges.h"
#include "csub/thumb_branches.h"

namespace tarnwick {
namespace {

struct Function {
    std::uint32_t begin, end;
    std::string_view name;  // in the image's string table
};

// What the check needs of one ELF file: its mapping symbols and every function of its
// code section, for the names in the messages.
struct CodeFacts {
    std::vector<MappingSymbol> mapping;
    std::vector<Function> functions;

    explicit CodeFacts(const ElfImage& image) {
        const int text = image.CodeSectionIndex();
        if (image.SymbolNameTableIndex() < 0 || text <= 0) return;
        mapping = image.MappingSymbols(static_cast<std::size_t>(text));
        functions.reserve(image.SymbolCount());
        for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
            const Elf32_Sym s = image.Symbol(i);
            if (s.st_shndx != static_cast<std::uint32_t>(text) || s.Type() != STT_FUNC) continue;
            const std::uint32_t begin = s.st_value & ~1u;
            functions.push_back({begin, begin + s.st_size, image.SymbolName(s)});
        }
    }
    std::string NameAt(std::uint32_t target) const {
        for (const Function& f : functions)
            if (target >= f.begin && target < std::max(f.end, f.begin + 1))
                return std::string(f.name) + " at " + HexAddress(target);
        return "address " + HexAddress(target);
    }
};

// The addresses a block's words cover: a call lands inside the block when they hold its target.
AddressRanges BlockRanges(const WrittenBlock& block) {
    std::vector<AddressRanges::Range> ranges;
    for (const WrittenFunction& f : block.functions)
        ranges.emplace_back(f.address, std::uint64_t{f.address} + f.ByteCount());
    return AddressRanges(std::move(ranges));
}

}  // namespace

void CheckBranches(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings) {
    if (written.FunctionCount() == 0) return;
    std::map<const ElfImage*, CodeFacts> facts;  // the converted file and each block linked on its own
    const bool join = written.layout == Layout::Join;
    for (const WrittenBlock& block : written.blocks) {
        const ElfImage* from = block.image ? block.image : &image;
        auto known = facts.find(from);
        if (known == facts.end()) known = facts.emplace(from, CodeFacts(*from)).first;
        const CodeFacts& code = known->second;
        if (code.mapping.empty()) continue;  // code cannot be told from data

        const AddressRanges ranges = BlockRanges(block);
        for (const WrittenFunction& w : block.functions) {
            // The instructions are read from the words as written, which the board will run.
            std::set<std::uint32_t> reported;
            for (const ThumbBranch& b : FindThumbBranches(code.mapping, w.address, w.size, w.code)) {
                // A call may land anywhere in its own block: in JOIN that is the function
                // itself, and what was linked with it.
                if (ranges.Holds(b.target) || !reported.insert(b.target).second) continue;
                warnings.push_back("warning: " + std::string(w.name) + " calls " + code.NameAt(b.target) + " (" +
                                   BranchName(b.kind) + " at " + HexAddress(b.at) + "): " +
                                   (join ? "in JOIN every function is a CSUB block of its own, and a call cannot "
                                           "reach outside its block"
                                         : "the target is not part of the CSUB"));
            }
        }
    }
}

std::vector<std::string> FindSelfCallingMemoryRoutines(const ElfImage& image, const WrittenCsub& written) {
    static constexpr std::string_view kRoutines[] = {"memcpy", "memset", "memmove", "memcmp",
                                                     "strlen", "stpcpy", "strcpy",  "bzero"};
    std::vector<std::string> errors;
    for (const WrittenBlock& block : written.blocks) {
        const ElfImage& from = block.image ? *block.image : image;
        const int text = from.CodeSectionIndex();
        if (text <= 0) continue;
        const std::vector<MappingSymbol> mapping = from.MappingSymbols(static_cast<std::size_t>(text));
        for (const WrittenFunction& f : block.functions) {
            if (std::find(std::begin(kRoutines), std::end(kRoutines), f.name) == std::end(kRoutines)) continue;
            for (const ThumbBranch& b : FindThumbBranches(mapping, f.address, f.size, f.code)) {
                if (b.target != f.address || b.kind == BranchKind::B) continue;
                const std::string name(f.name);
                errors.push_back(name + " calls itself (" + BranchName(b.kind) + " at " + HexAddress(b.at) +
                                 "): gcc made a call of " + name +
                                 " out of a loop inside it, which never ends; add "
                                 "-fno-tree-loop-distribute-patterns (or -ffreestanding) to the compiler options");
                break;
            }
        }
    }
    return errors;
}

}  // namespace tarnwick

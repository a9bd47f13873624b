#include "csub/code_layout.h"

#include <algorithm>
#include <tuple>

namespace tarnwick {
namespace {

// Which of several symbols at one address names the function: a global name is the one
// the user wrote and calls; gcc's local aliases (fact.localalias) are its own.
int BindingRank(const Elf32_Sym& s) {
    switch (s.Binding()) {
        case STB_GLOBAL: return 0;
        case STB_WEAK: return 1;
        default: return 2;
    }
}

struct Candidate {
    std::uint32_t address;
    std::uint64_t end;  // by the symbol's size, at most the section's end
    int rank;
    std::uint32_t symbol;
};

}  // namespace

CodeLayout::CodeLayout(const ElfImage& image) {
    const int text = image.CodeSectionIndex();
    if (text <= 0 || image.SymbolNameTableIndex() < 0) return;
    const Elf32_Shdr& section = image.Section(static_cast<std::size_t>(text));
    sectionAddress_ = section.sh_addr;
    sectionEnd_ = section.sh_addr + section.sh_size;
    sectionOffset_ = section.sh_offset;
    code_ = image.SectionBytes(static_cast<std::size_t>(text));
    mapping_ = image.MappingSymbols(static_cast<std::size_t>(text));

    std::vector<Candidate> candidates;
    for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
        const Elf32_Sym s = image.Symbol(i);
        if (s.st_shndx != static_cast<std::uint32_t>(text) || s.Type() != STT_FUNC) continue;
        const std::uint32_t address = s.st_value & ~1u;
        // A hand-written routine's size may count code ahead of its entry, and so run past
        // the section: what the section holds is what it has.
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{address} + s.st_size, sectionEnd_);
        candidates.push_back({address, end, BindingRank(s), i});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.address, b.end, a.rank, a.symbol) < std::tie(b.address, a.end, b.rank, b.symbol);
    });
    std::uint64_t coveredTo = sectionAddress_;
    bool endKnown = true;  // the function before has a size: where it ends is known
    for (const Candidate& c : candidates) {
        if (!functions_.empty() && (c.address == functions_.back().address || c.address < coveredTo)) continue;
        // Code before the entry belongs to it when it starts with a mapping symbol of its
        // own after the function before has ended (by its size: one without a size, as
        // assembler routines may have, keeps what follows it).
        std::uint32_t begin = c.address;
        const auto first = std::lower_bound(mapping_.begin(), mapping_.end(), coveredTo,
                                            [](const MappingSymbol& m, std::uint64_t a) { return m.address < a; });
        if (endKnown && first != mapping_.end() && first->address < c.address &&
            (functions_.empty() || first->address > functions_.back().address))
            begin = first->address;
        functions_.push_back({begin, c.address, 0, c.symbol});
        coveredTo = std::max<std::uint64_t>(coveredTo, c.end);
        endKnown = c.end > c.address;
    }
    for (std::size_t i = 0; i < functions_.size(); ++i)
        functions_[i].end = i + 1 < functions_.size() ? functions_[i + 1].begin : sectionEnd_;
}

const CodeFunction* CodeLayout::FunctionAt(std::uint32_t address) const {
    const auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                                     [](std::uint32_t a, const CodeFunction& f) { return a < f.begin; });
    if (it == functions_.begin()) return nullptr;
    const CodeFunction& f = *std::prev(it);
    return address < f.end ? &f : nullptr;
}

std::span<const std::uint8_t> CodeLayout::CodeFrom(std::uint32_t address) const {
    if (address < sectionAddress_ || address - sectionAddress_ > code_.size()) return {};
    return code_.subspan(address - sectionAddress_);
}

std::uint64_t CodeLayout::FileOffset(std::uint32_t address) const {
    return std::uint64_t{sectionOffset_} + (address - sectionAddress_);
}

std::vector<ThumbBranch> CodeLayout::Branches(std::uint32_t address, std::uint32_t size) const {
    return FindThumbBranches(mapping_, address, size, CodeFrom(address));
}

}  // namespace tarnwick

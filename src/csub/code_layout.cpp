#include "csub/code_layout.h"

#include <algorithm>
#include <deque>
#include <set>
#include <tuple>

#include "csub/address_ranges.h"

namespace tarnwick {
namespace {

std::uint64_t RoundedUp(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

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

    // The function symbols become the functions in place: each entry holds its symbol's
    // size in `end` until the list is sorted and each function's end is known. Room for
    // every symbol costs memory only where it is filled.
    functions_.reserve(image.SymbolCount());
    for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
        const Elf32_Sym s = image.Symbol(i);
        if (s.st_shndx == static_cast<std::uint32_t>(text) && s.Type() == STT_FUNC)
            functions_.push_back({s.st_value & ~1u, s.st_size, i});
    }
    // At one address the largest first, then table order: that one names the function.
    std::sort(functions_.begin(), functions_.end(), [](const CodeFunction& a, const CodeFunction& b) {
        return std::tie(a.address, b.end, a.symbol) < std::tie(b.address, a.end, b.symbol);
    });
    std::uint64_t coveredTo = 0;
    std::size_t kept = 0;
    for (const CodeFunction& c : functions_) {
        if (kept > 0 && (c.address == functions_[kept - 1].address || c.address < coveredTo)) continue;
        coveredTo = c.address + RoundedUp(c.end);
        functions_[kept++] = c;
    }
    functions_.resize(kept);
    for (std::size_t i = 0; i < functions_.size(); ++i)
        functions_[i].end = i + 1 < functions_.size() ? functions_[i + 1].address : sectionEnd_;
}

const CodeFunction* CodeLayout::FunctionAt(std::uint32_t address) const {
    const auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                                     [](std::uint32_t a, const CodeFunction& f) { return a < f.address; });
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

std::vector<CodeFunction> CodeLayout::ReachedFrom(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) const {
    if (!CanDecode()) return {};
    std::vector<AddressRanges::Range> given;
    for (const auto& r : ranges) given.emplace_back(r.first, r.second);
    const AddressRanges covered(std::move(given));
    auto inRanges = [&](std::uint32_t address) { return covered.Holds(address); };
    std::set<std::uint32_t> seen;  // addresses of the functions found
    std::vector<CodeFunction> reached;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> toRead(ranges.begin(), ranges.end());
    while (!toRead.empty()) {
        const auto [begin, end] = toRead.front();
        toRead.pop_front();
        for (const ThumbBranch& b : Branches(begin, end - begin)) {
            if (inRanges(b.target)) continue;
            const CodeFunction* f = FunctionAt(b.target);
            if (!f || inRanges(f->address) || !seen.insert(f->address).second) continue;
            reached.push_back(*f);
            toRead.emplace_back(f->address, f->end);
        }
    }
    std::sort(reached.begin(), reached.end(),
              [](const CodeFunction& a, const CodeFunction& b) { return a.address < b.address; });
    return reached;
}

}  // namespace tarnwick

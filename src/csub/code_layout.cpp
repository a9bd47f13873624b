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
    m_SectionAddress = section.sh_addr;
    m_SectionEnd = section.sh_addr + section.sh_size;
    m_SectionOffset = section.sh_offset;
    m_Code = image.SectionBytes(static_cast<std::size_t>(text));
    m_Mapping = image.MappingSymbols(static_cast<std::size_t>(text));

    // The function symbols become the functions in place: each entry holds its symbol's
    // size in `end` until the list is sorted and each function's end is known. Room for
    // every symbol costs memory only where it is filled.
    m_Functions.reserve(image.SymbolCount());
    for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
        const Elf32_Sym s = image.Symbol(i);
        if (s.st_shndx == static_cast<std::uint32_t>(text) && s.Type() == STT_FUNC)
            m_Functions.push_back({s.st_value & ~1u, s.st_size, i});
    }
    // At one address the largest first, then table order: that one names the function.
    std::sort(m_Functions.begin(), m_Functions.end(), [](const CodeFunction& a, const CodeFunction& b) {
        return std::tie(a.address, b.end, a.symbol) < std::tie(b.address, a.end, b.symbol);
    });
    std::uint64_t coveredTo = 0;
    std::size_t kept = 0;
    for (const CodeFunction& c : m_Functions) {
        if (kept > 0 && (c.address == m_Functions[kept - 1].address || c.address < coveredTo)) continue;
        coveredTo = c.address + RoundedUp(c.end);
        m_Functions[kept++] = c;
    }
    m_Functions.resize(kept);
    for (std::size_t i = 0; i < m_Functions.size(); ++i)
        m_Functions[i].end = i + 1 < m_Functions.size() ? m_Functions[i + 1].address : m_SectionEnd;
}

const CodeFunction* CodeLayout::FunctionAt(std::uint32_t address) const {
    const auto it = std::upper_bound(m_Functions.begin(), m_Functions.end(), address,
                                     [](std::uint32_t a, const CodeFunction& f) { return a < f.address; });
    if (it == m_Functions.begin()) return nullptr;
    const CodeFunction& f = *std::prev(it);
    return address < f.end ? &f : nullptr;
}

std::span<const std::uint8_t> CodeLayout::CodeFrom(std::uint32_t address) const {
    if (address < m_SectionAddress || address - m_SectionAddress > m_Code.size()) return {};
    return m_Code.subspan(address - m_SectionAddress);
}

std::uint64_t CodeLayout::FileOffset(std::uint32_t address) const {
    return std::uint64_t{m_SectionOffset} + (address - m_SectionAddress);
}

std::vector<ThumbBranch> CodeLayout::Branches(std::uint32_t address, std::uint32_t size) const {
    return FindThumbBranches(m_Mapping, address, size, CodeFrom(address));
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

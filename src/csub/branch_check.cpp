#include "csub/branch_check.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include "common/hex.h"

namespace tarnwick {
namespace {

struct Function {
    std::uint32_t begin, end;
    std::string name;
};

// BL (T1) or BLX (T2) immediate at address with halfwords hw1 hw2: the target, Thumb bit off.
std::optional<std::uint32_t> CallTarget(std::uint32_t address, std::uint16_t hw1, std::uint16_t hw2) {
    if ((hw1 & 0xF800) != 0xF000 || (hw2 & 0xC000) != 0xC000) return std::nullopt;
    const std::uint32_t s = (hw1 >> 10) & 1;
    const std::uint32_t j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
    const std::uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
    std::uint32_t imm = s << 24 | i1 << 23 | i2 << 22 | (hw1 & 0x3FFu) << 12 | (hw2 & 0x7FFu) << 1;
    if (s) imm |= 0xFE000000u;  // sign-extend the 25-bit offset
    const bool link = hw2 & 0x1000;
    if (link) return address + 4 + imm;
    return ((address + 4) & ~3u) + (imm & ~3u);  // BLX: to ARM code, word-aligned base
}

// The addresses a block's words cover, as sorted, disjoint ranges: a call lands inside
// the block when one of them holds its target (found by binary search, since a MERGE
// block may hold thousands of functions).
class BlockRanges {
public:
    explicit BlockRanges(const WrittenBlock& block) {
        for (const WrittenFunction& f : block.functions)
            m_Ranges.push_back({f.address, std::uint64_t{f.address} + f.ByteCount()});
        std::sort(m_Ranges.begin(), m_Ranges.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const auto& r : m_Ranges) {
            if (!merged.empty() && r.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        m_Ranges = std::move(merged);
    }
    bool Holds(std::uint32_t address) const {
        const auto it = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), address,
                                         [](std::uint64_t a, const auto& r) { return a < r.first; });
        return it != m_Ranges.begin() && address < std::prev(it)->second;
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_Ranges;
};

}  // namespace

void CheckBranches(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings) {
    const int textIndex = image.CodeSectionIndex();
    if (written.FunctionCount() == 0 || image.SymbolNameTableIndex() < 0 || textIndex <= 0) return;

    // Mapping symbols (where code and literal data start) and every function of the section.
    const std::vector<MappingSymbol> mapping = image.MappingSymbols(static_cast<std::size_t>(textIndex));
    if (mapping.empty()) return;  // code cannot be told from data
    std::vector<Function> functions;
    for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
        const Elf32_Sym s = image.Symbol(i);
        if (s.st_shndx != static_cast<std::uint32_t>(textIndex) || s.Type() != STT_FUNC) continue;
        const std::uint32_t begin = s.st_value & ~1u;
        functions.push_back({begin, begin + s.st_size, std::string(image.SymbolName(s))});
    }

    // Both by binary search: a file may hold very many mapping symbols.
    auto after = [&](std::uint32_t address) {
        return std::upper_bound(mapping.begin(), mapping.end(), address,
                                [](std::uint32_t a, const MappingSymbol& m) { return a < m.address; });
    };
    auto mappingAt = [&](std::uint32_t address) -> std::optional<MappingKind> {
        const auto it = after(address);
        if (it == mapping.begin()) return std::nullopt;
        return std::prev(it)->kind;
    };
    auto nextMapping = [&](std::uint32_t address) {
        const auto it = after(address);
        return it == mapping.end() ? 0xFFFFFFFFu : it->address;
    };
    auto nameAt = [&](std::uint32_t target) {
        for (const Function& f : functions)
            if (target >= f.begin && target < std::max(f.end, f.begin + 1)) return f.name + " at " + HexAddress(target);
        return "address " + HexAddress(target);
    };

    const bool join = written.layout == Layout::Join;
    for (const WrittenBlock& block : written.blocks) {
        const BlockRanges ranges(block);
        for (const WrittenFunction& w : block.functions) {
            // The instructions are read from the words as written, which the board will run.
            auto halfword = [&](std::uint32_t address, std::uint16_t& out) {
                const std::uint64_t at = std::uint64_t{address} - w.address;
                if (address < w.address || at + 2 > w.code.size()) return false;
                out = static_cast<std::uint16_t>(w.code[at] | w.code[at + 1] << 8);
                return true;
            };
            const std::uint32_t end = w.address + w.size;
            std::set<std::uint32_t> reported;
            std::uint32_t pc = w.address;
            while (pc < end) {
                const std::optional<MappingKind> kind = mappingAt(pc);
                if (kind != MappingKind::Thumb) {  // literal data, ARM code or nothing known: step over it
                    pc = std::max(pc + 2, std::min(end, nextMapping(pc)));
                    continue;
                }
                std::uint16_t hw1 = 0, hw2 = 0;
                if (!halfword(pc, hw1)) break;
                const unsigned top = hw1 >> 11;
                if (top != 0x1D && top != 0x1E && top != 0x1F) {
                    pc += 2;
                    continue;
                }
                if (!halfword(pc + 2, hw2)) break;
                if (const auto target = CallTarget(pc, hw1, hw2)) {
                    // A call may land anywhere in its own block: in JOIN that is the function itself.
                    if (!ranges.Holds(*target) && reported.insert(*target).second) {
                        const std::string how = std::string((hw2 & 0x1000) ? "BL" : "BLX") + " at " + HexAddress(pc);
                        warnings.push_back(
                            "warning: " + w.name + " calls " + nameAt(*target) + " (" + how + "): " +
                            (join ? "in JOIN every function is a CSUB block of its own, and a call cannot reach "
                                    "outside its block"
                                  : "the target is not part of the CSUB"));
                    }
                }
                pc += 4;
            }
        }
    }
}

}  // namespace tarnwick

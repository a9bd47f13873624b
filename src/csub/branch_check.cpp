#include "csub/branch_check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "common/paths.h"
#include "csub/elf_text.h"

namespace tarnwick {
namespace {

enum class Mapping { Thumb, Arm, Data };

// "$t", "$t.x" and the like; nullopt for any other name.
std::optional<Mapping> MappingOf(const std::string& name) {
    if (name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.')) return std::nullopt;
    switch (name[1]) {
        case 't': return Mapping::Thumb;
        case 'a': return Mapping::Arm;
        case 'd': return Mapping::Data;
        default: return std::nullopt;
    }
}

struct Function {
    std::uint32_t begin, end;
    std::string name;
};

struct Range {
    std::uint32_t begin, end;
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

}  // namespace

void CheckBranches(const CElfToCsub& c, std::vector<std::string>& warnings) {
    if (c.m_Written.empty() || c.m_StrtabIndex < 0 || c.m_TextIndex <= 0 ||
        static_cast<std::size_t>(c.m_TextIndex) >= c.m_Shdrs.size() ||
        static_cast<std::size_t>(c.m_StrtabIndex) >= c.m_Shdrs.size())
        return;
    std::ifstream file(PathFromUtf8(c.m_ElfPath), std::ios::in | std::ios::binary);
    if (!file) return;
    const Elf32_Shdr& text = c.m_Shdrs[c.m_TextIndex];
    const std::uint32_t strtab = c.m_Shdrs[c.m_StrtabIndex].sh_offset;

    // Mapping symbols (where code and literal data start) and every function of the section.
    std::vector<std::pair<std::uint32_t, Mapping>> mapping;
    std::vector<Function> functions;
    for (std::uint32_t i = 0; i < c.m_SymCount && i < c.m_Syms.size(); ++i) {
        const Elf32_Sym& s = c.m_Syms[i];
        if (s.st_shndx != static_cast<std::uint32_t>(c.m_TextIndex)) continue;
        if (s.Type() == STT_NOTYPE) {
            if (auto m = MappingOf(ReadZeroTerminated(file, std::uint64_t{strtab} + s.st_name)))
                mapping.emplace_back(s.st_value, *m);
        } else if (s.Type() == STT_FUNC) {
            const std::uint32_t begin = s.st_value & ~1u;
            functions.push_back({begin, begin + s.st_size, ReadZeroTerminated(file, std::uint64_t{strtab} + s.st_name)});
        }
    }
    if (mapping.empty()) return;  // code cannot be told from data
    std::stable_sort(mapping.begin(), mapping.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // The section size comes from the file: read no more than the file holds.
    file.clear();
    file.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
    const std::uint64_t available = fileSize > text.sh_offset ? fileSize - text.sh_offset : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(text.sh_size, available)));
    file.clear();
    file.seekg(text.sh_offset);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    auto halfword = [&](std::uint32_t address, std::uint16_t& out) {
        const std::uint64_t at = std::uint64_t{address} - text.sh_addr;
        if (address < text.sh_addr || at + 2 > bytes.size()) return false;
        out = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        return true;
    };
    // Both by binary search: a file may hold very many mapping symbols.
    auto after = [&](std::uint32_t address) {
        return std::upper_bound(mapping.begin(), mapping.end(), address,
                                [](std::uint32_t a, const auto& m) { return a < m.first; });
    };
    auto mappingAt = [&](std::uint32_t address) -> std::optional<Mapping> {
        const auto it = after(address);
        if (it == mapping.begin()) return std::nullopt;
        return std::prev(it)->second;
    };
    auto nextMapping = [&](std::uint32_t address) {
        const auto it = after(address);
        return it == mapping.end() ? 0xFFFFFFFFu : it->first;
    };
    auto nameAt = [&](std::uint32_t target) {
        for (const Function& f : functions)
            if (target >= f.begin && target < std::max(f.end, f.begin + 1)) return f.name + " at " + HexAddress(target);
        return "address " + HexAddress(target);
    };

    std::vector<Range> csub;
    for (const WrittenFunction& w : c.m_Written) csub.push_back({w.address, w.address + w.byteCount});
    const bool join = c.m_Mode == kModeJoin;

    for (const WrittenFunction& w : c.m_Written) {
        const std::uint32_t end = w.address + c.m_Syms[w.symIndex].st_size;
        std::set<std::uint32_t> reported;
        std::uint32_t pc = w.address;
        while (pc < end) {
            const std::optional<Mapping> kind = mappingAt(pc);
            if (kind != Mapping::Thumb) {  // literal data, ARM code or nothing known: step over it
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
                const bool inside =
                    join ? (*target >= w.address && *target < w.address + w.byteCount)
                         : std::any_of(csub.begin(), csub.end(),
                                       [&](const Range& r) { return *target >= r.begin && *target < r.end; });
                if (!inside && reported.insert(*target).second) {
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

}  // namespace tarnwick

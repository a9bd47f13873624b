#include "csub/thumb_branches.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace tarnwick {
namespace {

struct Decoded {
    std::uint32_t target;
    BranchKind kind;
};

// The 32-bit instruction hw1 hw2 at `address`, when it is BL (T1), BLX immediate (T2),
// B.W (T4) or a conditional B.W (T3).
std::optional<Decoded> DecodeBranch(std::uint32_t address, std::uint16_t hw1, std::uint16_t hw2) {
    if ((hw1 & 0xF800) != 0xF000 || (hw2 & 0x8000) == 0) return std::nullopt;
    const std::uint32_t s = (hw1 >> 10) & 1;
    const std::uint32_t j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
    const std::uint32_t pc = address + 4;
    switch (hw2 & 0xD000) {
        case 0x8000: {  // T3: B<cond>.W; conditions 0b111x are other instructions (MSR, hints, ...)
            if (((hw1 >> 6) & 0xE) == 0xE) return std::nullopt;
            std::uint32_t imm = s << 20 | j2 << 19 | j1 << 18 | (hw1 & 0x3Fu) << 12 | (hw2 & 0x7FFu) << 1;
            if (s) imm |= 0xFFE00000u;  // sign-extend the 21-bit offset
            return Decoded{pc + imm, BranchKind::BW};
        }
        case 0x9000:    // T4: B.W
        case 0xC000:    // BLX
        case 0xD000: {  // BL
            const std::uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
            std::uint32_t imm = s << 24 | i1 << 23 | i2 << 22 | (hw1 & 0x3FFu) << 12 | (hw2 & 0x7FFu) << 1;
            if (s) imm |= 0xFE000000u;  // sign-extend the 25-bit offset
            if ((hw2 & 0xD000) == 0xC000) return Decoded{(pc & ~3u) + (imm & ~3u), BranchKind::Blx};  // to ARM code
            return Decoded{pc + imm, (hw2 & 0x4000) ? BranchKind::Bl : BranchKind::BW};
        }
        default: return std::nullopt;
    }
}

// The 16-bit instruction hw at `address`, when it is B (T2) or a conditional B (T1).
std::optional<Decoded> DecodeShortBranch(std::uint32_t address, std::uint16_t hw) {
    const std::uint32_t pc = address + 4;
    if ((hw & 0xF800) == 0xE000) {  // T2: B
        std::uint32_t imm = (hw & 0x7FFu) << 1;
        if (imm & 0x800) imm |= 0xFFFFF000u;
        return Decoded{pc + imm, BranchKind::B};
    }
    const unsigned cond = (hw >> 8) & 0xF;
    if ((hw & 0xF000) == 0xD000 && cond < 0xE) {  // T1: B<cond>; 0xE is UDF, 0xF SVC
        std::uint32_t imm = (hw & 0xFFu) << 1;
        if (imm & 0x100) imm |= 0xFFFFFE00u;
        return Decoded{pc + imm, BranchKind::B};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ThumbBranch> ThumbBranchAt(std::uint32_t at, std::span<const std::uint8_t> code) {
    if (at % 2 != 0 || code.size() < 2) return std::nullopt;
    const auto hw1 = static_cast<std::uint16_t>(code[0] | code[1] << 8);
    const unsigned top = hw1 >> 11;
    std::optional<Decoded> branch;
    if (top != 0x1D && top != 0x1E && top != 0x1F)
        branch = DecodeShortBranch(at, hw1);
    else if (code.size() >= 4)
        branch = DecodeBranch(at, hw1, static_cast<std::uint16_t>(code[2] | code[3] << 8));
    if (!branch) return std::nullopt;
    return ThumbBranch{at, branch->target, branch->kind};
}

const char* BranchName(BranchKind kind) {
    switch (kind) {
        case BranchKind::Bl: return "BL";
        case BranchKind::Blx: return "BLX";
        case BranchKind::B: return "B";
        case BranchKind::BW: break;
    }
    return "B.W";
}

std::vector<ThumbBranch> FindThumbBranches(std::span<const MappingSymbol> mapping, std::uint32_t address,
                                           std::uint32_t size, std::span<const std::uint8_t> code) {
    std::vector<ThumbBranch> branches;
    if (mapping.empty()) return branches;  // code cannot be told from data

    // Both by binary search: a file may hold very many mapping symbols.
    auto after = [&](std::uint32_t at) {
        return std::upper_bound(mapping.begin(), mapping.end(), at,
                                [](std::uint32_t a, const MappingSymbol& m) { return a < m.address; });
    };
    auto kindAt = [&](std::uint32_t at) -> std::optional<MappingKind> {
        const auto it = after(at);
        if (it == mapping.begin()) return std::nullopt;
        return std::prev(it)->kind;
    };
    auto nextMapping = [&](std::uint32_t at) {
        const auto it = after(at);
        return it == mapping.end() ? 0xFFFFFFFFu : it->address;
    };
    auto halfword = [&](std::uint32_t at, std::uint16_t& out) {
        const std::uint64_t offset = std::uint64_t{at} - address;
        if (at < address || offset + 2 > code.size()) return false;
        out = static_cast<std::uint16_t>(code[offset] | code[offset + 1] << 8);
        return true;
    };

    const std::uint64_t end = std::uint64_t{address} + size;
    std::uint64_t pc = address;
    while (pc < end) {
        const std::uint32_t at = static_cast<std::uint32_t>(pc);
        if (kindAt(at) != MappingKind::Thumb) {  // literal data, ARM code or nothing known: step over it
            // To the next mapping symbol itself: a byte table may end at an odd address,
            // and stepping on by two from there would read the code after it out of step.
            pc = std::min<std::uint64_t>(end, nextMapping(at));
            continue;
        }
        if (at % 2 != 0) {  // Thumb instructions lie on halfwords; an odd start is padding
            ++pc;
            continue;
        }
        std::uint16_t hw1 = 0, hw2 = 0;
        if (!halfword(at, hw1)) break;
        const unsigned top = hw1 >> 11;
        if (top != 0x1D && top != 0x1E && top != 0x1F) {  // a 16-bit instruction
            if (const auto branch = DecodeShortBranch(at, hw1)) branches.push_back({at, branch->target, branch->kind});
            pc += 2;
            continue;
        }
        if (!halfword(at + 2, hw2)) break;
        if (const auto branch = DecodeBranch(at, hw1, hw2)) branches.push_back({at, branch->target, branch->kind});
        pc += 4;
    }
    return branches;
}

}  // namespace tarnwick

/*
 * Works out which functions a set of roots can get to, as a worklist over the linked code. The
 * constructor gathers the kept relocations once, and From takes those in each function's byte
 * range, adds the branches read from its instructions, and queues whatever function they land in.
 * Where a target cannot be told, the answer errs on the large side: all functions, or the data as
 * well. The image, the layout and the data are held by reference and must outlive the CodeReach.
 */
#include "csub/code_reach.h"

#include <algorithm>
#include <set>

#include "csub/arm_relocations.h"

namespace tarnwick {
namespace {

constexpr std::uint16_t kFirstReservedSection = 0xFF00;  // ABS, COMMON and the like: not a section

}  // namespace

std::optional<std::uint32_t> RelocationTarget(const ElfImage& image, const CodeLayout& code, const Elf32_Rel& r) {
    const Elf32_Sym sym = image.Symbol(r.SymbolIndex());
    // Past this test st_shndx is a valid index, which the Section() call below relies on.
    if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= kFirstReservedSection || sym.st_shndx >= image.SectionCount())
        return std::nullopt;
    // Only a function symbol carries the Thumb bit, so 0x8001 becomes 0x8000 there, while an odd
    // data address stays as it is.
    if (sym.Type() != STT_SECTION) return sym.Type() == STT_FUNC ? sym.st_value & ~1u : sym.st_value;
    if (sym.st_shndx != static_cast<std::uint32_t>(image.CodeSectionIndex()))
        return image.Section(sym.st_shndx).sh_addr;  // somewhere in that section: enough to know which
    const RelocationKind* kind = KindOf(r.Type());
    if (!kind || kind->reach != Reach::Branch) return std::nullopt;
    // A section symbol names only the section, so the target is read back from the branch
    // instruction at the relocation's place.
    const std::optional<ThumbBranch> branch = ThumbBranchAt(r.r_offset, code.CodeFrom(r.r_offset));
    if (!branch) return std::nullopt;
    return branch->target;
}

CodeReach::CodeReach(const ElfImage& image, const CodeLayout& code, const ReadOnlyData& data)
    : image_(image), code_(code), data_(data), relocations_(image.KeptRelocations()), text_(image.CodeSectionIndex()) {
    if (!relocations_ || text_ <= 0) return;
    codeRelocations_ = image.Relocations(static_cast<std::size_t>(text_));
    // ReachesData and From find a range's first relocation by binary search, which needs this
    // order.
    std::sort(codeRelocations_.begin(), codeRelocations_.end(),
              [](const Elf32_Rel& a, const Elf32_Rel& b) { return a.r_offset < b.r_offset; });
    for (std::size_t s = 1; s < image.SectionCount(); ++s)
        if (data.Carries(s))
            for (const Elf32_Rel& r : image.Relocations(s)) dataRelocations_.push_back(r);
}

bool CodeReach::ReachesData(std::uint32_t begin, std::uint32_t end) const {
    if (data_.Empty()) return false;
    if (!relocations_) return true;  // nothing tells: the data goes along
    const auto first = std::lower_bound(codeRelocations_.begin(), codeRelocations_.end(), begin,
                                        [](const Elf32_Rel& r, std::uint32_t a) { return r.r_offset < a; });
    // The range is half open: a relocation at `end` itself belongs to the next function.
    for (auto it = first; it != codeRelocations_.end() && it->r_offset < end; ++it)
        if (data_.Carries(image_.Symbol(it->SymbolIndex()).st_shndx)) return true;
    return false;
}

CodeReach::Reached CodeReach::From(std::span<const CodeFunction> roots) const {
    Reached reached;
    std::set<std::uint32_t> seen;  // the functions' entries
    std::vector<CodeFunction> toRead;
    // A target in the middle of a function counts as that function, and one outside the code is
    // dropped. Since `seen` lets each entry in once, recursion and mutual calls cannot keep the
    // loop running.
    auto reach = [&](std::uint32_t target) {
        const CodeFunction* f = code_.FunctionAt(target);
        if (f && seen.insert(f->address).second) toRead.push_back(*f);
    };
    bool everything = false;  // a reference whose target cannot be told: all code may be reached
    for (const CodeFunction& f : roots) reach(f.address);
    bool dataRead = false;
    while (!toRead.empty()) {
        const CodeFunction f = toRead.back();
        toRead.pop_back();
        reached.functions.push_back(f);
        const auto first = std::lower_bound(codeRelocations_.begin(), codeRelocations_.end(), f.begin,
                                            [](const Elf32_Rel& r, std::uint32_t a) { return r.r_offset < a; });
        for (auto it = first; it != codeRelocations_.end() && it->r_offset < f.end; ++it) {
            const Elf32_Sym sym = image_.Symbol(it->SymbolIndex());
            if (data_.Carries(sym.st_shndx)) {
                reached.data = true;
            } else if (sym.st_shndx == static_cast<std::uint32_t>(text_)) {
                if (const std::optional<std::uint32_t> target = RelocationTarget(image_, code_, *it))
                    reach(*target);
                else
                    everything = true;
            }
        }
        // Branches the assembler resolved within one section carry no relocation.
        for (const ThumbBranch& b : code_.Branches(f.begin, f.end - f.begin))
            if (b.target < f.begin || b.target >= f.end) reach(b.target);
        // Without relocations the code's use of the data cannot be seen, so data that exists
        // counts as reached; dataRelocations_ is empty then, and the scan below adds nothing.
        if (!relocations_ && !data_.Empty()) reached.data = true;
        // Tables in the data that point at code bring that code along.
        if (reached.data && !dataRead) {
            // Once is enough, as the scan takes the pointers of all carried sections, whichever
            // function led to the data.
            dataRead = true;
            for (const Elf32_Rel& r : dataRelocations_)
                if (image_.Symbol(r.SymbolIndex()).st_shndx == static_cast<std::uint32_t>(text_)) {
                    if (const std::optional<std::uint32_t> target = RelocationTarget(image_, code_, r))
                        reach(*target);
                    else
                        everything = true;
                }
        }
        // This stands inside the loop so that the added functions are read too and may in turn
        // reach the data. `seen` keeps out those already queued.
        if (everything) {
            for (const CodeFunction& g : code_.Functions()) reach(g.address);
            everything = false;
        }
    }
    // The worklist takes the newest entry first, so the functions come out in no address order.
    std::sort(reached.functions.begin(), reached.functions.end(),
              [](const CodeFunction& a, const CodeFunction& b) { return a.address < b.address; });
    return reached;
}

}  // namespace tarnwick

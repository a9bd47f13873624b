/*
 * Compares each block of a written CSUB with the ELF image it was taken from and collects what
 * does not match. CheckAgainstLink picks the image of a block, gets that image's facts and hands
 * both to a BlockCheck. Its Run walks the functions and the data first, because that walk sets
 * begin_, codeEnd_ and end_, and the entry and reference checks measure against these bounds. All
 * blocks add to one LinkedCheckFindings; where a fault belongs to a place in the block, Runs
 * decides whether it becomes an error or a warning.
 */
#include "csub/linked_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/hex.h"
#include "csub/arm_relocations.h"
#include "csub/code_layout.h"
#include "csub/code_reach.h"
#include "csub/read_only_data.h"

namespace tarnwick {
namespace {

// The byte the file puts at `address` in memory: from the allocated section with
// contents that holds it; nullopt where none does.
std::optional<std::uint8_t> LinkedByte(const ElfImage& image, std::uint64_t address) {
    // The code section first: the one whose words a CSUB holds, where another section would
    // claim the same addresses.
    const auto code = static_cast<std::size_t>(std::max(image.CodeSectionIndex(), 0));
    // Swaps the code section with slot 0, so that it is tried first and no section twice: with
    // code = 3 the order is 3, 1, 2, 0 (skipped), 4. With code = 0 the first turn is skipped and
    // the rest keep their order.
    for (std::size_t n = 0; n < image.SectionCount(); ++n) {
        const std::size_t i = n == 0 ? code : n == code ? 0 : n;
        if (i == 0) continue;
        const Elf32_Shdr& s = image.Section(i);
        // A NOBITS section such as .bss takes up addresses but has no bytes in the file. Once
        // address >= sh_addr holds, the difference below is a plain offset into the section's
        // bytes.
        if (!(s.sh_flags & SHF_ALLOC) || s.sh_type == SHT_NOBITS || address < s.sh_addr) continue;
        const std::span<const std::uint8_t> bytes = image.SectionBytes(i);
        if (address - s.sh_addr < bytes.size()) return bytes[address - s.sh_addr];
    }
    return std::nullopt;
}

// The first address in [address, address + bytes.size()) whose byte is not the linked
// one (a byte no section holds counts as zero: the padding of the last word).
std::optional<std::uint64_t> FirstDifference(const ElfImage& image, std::uint64_t address,
                                             std::span<const std::uint8_t> bytes) {
    // Six linked bytes written as two whole words must therefore end in two zero bytes, unless
    // another section holds those addresses; any other value there is a difference.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (LinkedByte(image, address + i).value_or(0) != bytes[i]) return address + i;
    return std::nullopt;
}

// What the checks read of one linked file, read once for all its blocks.
struct LinkedFacts {
    explicit LinkedFacts(const ElfImage& image) : code(image), data(image) {
        const int text = image.CodeSectionIndex();
        if (text > 0) codeRelocations = image.Relocations(static_cast<std::size_t>(text));
        // CheckReferences finds a block's first relocation by binary search and stops at the first
        // one past its code; both need this order.
        std::sort(codeRelocations.begin(), codeRelocations.end(),
                  [](const Elf32_Rel& a, const Elf32_Rel& b) { return a.r_offset < b.r_offset; });
        // Section 0 is the null entry of an ELF file, so the walk begins at 1. This list stays
        // grouped by section, unsorted by place, and is filtered by address when used.
        for (std::size_t s = 1; s < image.SectionCount(); ++s)
            if (data.Carries(s))
                for (const Elf32_Rel& r : image.Relocations(s)) dataRelocations.push_back(r);
    }
    CodeLayout code;
    ReadOnlyData data;
    std::vector<Elf32_Rel> codeRelocations;  // by place
    std::vector<Elf32_Rel> dataRelocations;
};

// Checks one block. Apart from the bounds it holds only references, so the image, the facts, the
// block and the findings must outlive it.
class BlockCheck {
public:
    BlockCheck(const ElfImage& image, const LinkedFacts& facts, const WrittenCsub& written, const WrittenBlock& block,
               LinkedCheckFindings& out)
        : image_(image),
          facts_(facts),
          written_(written),
          block_(block),
          out_(out),
          code_(facts.code),
          data_(facts.data) {}

    // `next` is the address where the function before ended, which the following one must start
    // at. A block without functions has no start to measure from and is left with nothing
    // reported.
    void Run() {
        if (block_.functions.empty()) return;
        begin_ = block_.functions.front().address;
        std::uint64_t next = begin_;
        for (const WrittenFunction& f : block_.functions) {
            if (f.address != next) Misplaced(f, next);
            // Only the first differing byte of a function is reported, rounded down to its word: a
            // difference at 0x106 is named as the word at 0x104.
            if (const auto at = FirstDifference(image_, f.address, f.code))
                Fault(f.address, std::string(f.name) + "'s word at " +
                                     HexAddress(static_cast<std::uint32_t>(*at & ~3u)) +
                                     " is not the linked file's word there");
            // Goes on from this function's own linked end, not from the expected one, so that one
            // gap gives one message and not another for each function after it.
            next = std::uint64_t{f.address} + f.ByteCount();
        }
        codeEnd_ = next;
        end_ = next;
        // The place of the data is tested before its bytes, and a wrong place leaves the bytes
        // uncompared. Both faults are filed under begin_, so the block's first address decides
        // between error and warning.
        if (!block_.data.Empty()) {
            if (block_.data.address != codeEnd_)
                Fault(begin_, "the read-only data is written from " + HexAddress(block_.data.address) +
                                  ", not right after the code at " + HexAddress(static_cast<std::uint32_t>(codeEnd_)));
            else if (const auto at = FirstDifference(image_, block_.data.address, block_.data.bytes))
                Fault(begin_, "the read-only data's byte at " + HexAddress(static_cast<std::uint32_t>(*at)) +
                                  " is not the linked file's byte there");
            // From here on a reference into the data counts as inside the block; without data,
            // end_ stays at the end of the code.
            end_ = std::uint64_t{block_.data.address} + block_.data.bytes.size();
        }
        if (written_.layout == Layout::Merge) CheckEntry();
        CheckReferences();
    }

private:
    // Without a record of what runs, every place counts as running, and its faults are errors.
    bool Runs(std::uint64_t place) const { return !block_.runs || block_.runs->Holds(place); }
    std::string NameAt(std::uint32_t address) const {
        const CodeFunction* f = code_.FunctionAt(address);
        return f ? std::string(image_.SymbolName(f->symbol)) : "the code at " + HexAddress(address);
    }
    void Fault(std::uint64_t place, const std::string& what) {
        const std::string message = "The CSUB " + std::string(block_.name) + " would not be the linked code: " + what;
        if (Runs(place))
            out_.errors.push_back(message);
        else
            out_.warnings.push_back("warning: " + message + " (code that can never run)");
    }
    void Misplaced(const WrittenFunction& f, std::uint64_t expected) {
        // With 0x108 expected, a function linked at 0x10C has 4 bytes missing before it, while one
        // linked at 0x104 repeats 4 bytes that the function before it already wrote.
        const std::string how = f.address > expected
                                    ? std::to_string(f.address - expected) + " bytes before it are missing"
                                    : "its first " + std::to_string(expected - f.address) + " bytes are written twice";
        Fault(f.address, std::string(f.name) + " is written at " + HexAddress(static_cast<std::uint32_t>(expected)) +
                             " instead of its linked address " + HexAddress(f.address) + " (" + how + ")");
    }
    // MMBasic enters a MERGE CSUB at main through a word offset.
    void CheckEntry() {
        // Finding no main reports nothing. What is found here goes straight to the errors, without
        // asking Runs.
        for (std::uint32_t i = 0; i < image_.SymbolCount(); ++i) {
            const Elf32_Sym s = image_.Symbol(i);
            if (s.Type() != STT_FUNC || s.st_shndx != static_cast<std::uint32_t>(image_.CodeSectionIndex()) ||
                image_.SymbolName(s) != "main")
                continue;
            // Bit 0 of a Thumb function's symbol value marks the instruction set and is not part
            // of the address. With begin_ at 0x100, the value 0x107 gives the entry 0x106, and 6 %
            // 4 = 2 is refused; 0x109 gives 0x108, two words in, and passes.
            const std::uint32_t entry = s.st_value & ~1u;
            if (entry < begin_ || entry >= codeEnd_)
                out_.errors.push_back("main (at " + HexAddress(entry) + ") is not in the CSUB " +
                                      std::string(block_.name) + ", which MMBasic enters there");
            else if ((entry - begin_) % 4 != 0)
                out_.errors.push_back("main begins at " + HexAddress(entry) +
                                      ", not a whole number of words from "
                                      "the CSUB's start at " +
                                      HexAddress(begin_) +
                                      ", and MMBasic enters a CSUB at a word: build with -ffunction-sections, "
                                      "which puts each function on a word of its own");
        }
    }
    // A reference at `place` to `what` (`how` it refers), which the block does not hold.
    void Refer(std::uint32_t place, const std::string& what, const std::string& how) {
        // A JOIN block with an image of its own was already linked separately, so the advice to
        // use MERGE or tarnwick join is not given for it.
        const bool joinAlone = written_.layout == Layout::Join && !block_.image;
        const std::string who = place < codeEnd_ ? NameAt(place) : "the read-only data";
        const std::string why = joinAlone ? "in JOIN every function is a CSUB block of its own, and a reference "
                                            "cannot reach outside its block (use MERGE, or tarnwick join, which "
                                            "links each block with what it calls)"
                                          : "it is not in the CSUB, so on the board it would land outside it";
        const std::string message = who + " refers to " + what + " (" + how + "), but " + why;
        if (Runs(place))
            out_.errors.push_back(message);
        else
            out_.warnings.push_back("warning: " + message + "; " + who +
                                    " can never run (main does not reach it), so the CSUB is written all the same");
    }

    void CheckReferences() {
        if (!image_.KeptRelocations()) return;
        const auto text = static_cast<std::size_t>(image_.CodeSectionIndex());
        // Judges a relocation only if its place lies in [from, to). One whose target cannot be
        // worked out is passed over; otherwise the target must lie in [begin_, end_), code or data
        // alike.
        auto judge = [&](const Elf32_Rel& r, std::uint64_t from, std::uint64_t to) {
            if (r.r_offset < from || r.r_offset >= to) return;
            const Elf32_Sym sym = image_.Symbol(r.SymbolIndex());
            if (sym.st_shndx != text && !data_.Carries(sym.st_shndx)) return;  // the position check's concern
            const std::optional<std::uint32_t> target = RelocationTarget(image_, code_, r);
            if (!target || (*target >= begin_ && *target < end_)) return;
            const RelocationKind* kind = KindOf(r.Type());
            const std::string how = std::string(kind ? kind->name : "relocation " + std::to_string(r.Type())) + " at " +
                                    HexAddress(r.r_offset);
            // A target in the code is named by function and address, one in the data only by its
            // section, since NameAt looks up functions.
            Refer(r.r_offset,
                  sym.st_shndx == text ? NameAt(*target) + " at " + HexAddress(*target)
                                       : std::string(image_.SectionName(sym.st_shndx)),
                  how);
        };
        const auto first = std::lower_bound(facts_.codeRelocations.begin(), facts_.codeRelocations.end(), begin_,
                                            [](const Elf32_Rel& r, std::uint64_t a) { return r.r_offset < a; });
        std::set<std::uint32_t> named;  // the places the linker named
        for (auto it = first; it != facts_.codeRelocations.end() && it->r_offset < codeEnd_; ++it) {
            // Recorded even when judge lets the relocation pass, so that the branch scan below
            // does not judge the same place a second time.
            named.insert(it->r_offset);
            judge(*it, begin_, codeEnd_);
        }
        // A branch the assembler resolved within one section has no relocation (a call of a
        // static function in the same section): its instruction tells where it goes.
        for (const ThumbBranch& b : code_.Branches(begin_, static_cast<std::uint32_t>(codeEnd_ - begin_)))
            if (!named.contains(b.at) && (b.target < begin_ || b.target >= end_))
                Refer(b.at, NameAt(b.target) + " at " + HexAddress(b.target),
                      std::string(BranchName(b.kind)) + " at " + HexAddress(b.at));
        if (block_.data.Empty()) return;
        // The list covers all carried sections of the image, so the range given to judge picks out
        // the places within this block's data.
        for (const Elf32_Rel& r : facts_.dataRelocations) judge(r, block_.data.address, end_);
    }

    const ElfImage& image_;
    const LinkedFacts& facts_;
    const WrittenCsub& written_;
    const WrittenBlock& block_;
    LinkedCheckFindings& out_;
    const CodeLayout& code_;
    const ReadOnlyData& data_;
    std::uint32_t begin_ = 0;
    // Exclusive ends, 64 bits wide so that a block reaching the top of the 32-bit address space
    // does not wrap to an end below its start.
    std::uint64_t codeEnd_ = 0, end_ = 0;
};

}  // namespace

LinkedCheckFindings CheckAgainstLink(const ElfImage& image, const WrittenCsub& written) {
    LinkedCheckFindings findings;
    // Keyed by the image's address: blocks without an image of their own share one entry, so its
    // relocations are read and sorted once, not once per block.
    std::map<const ElfImage*, std::unique_ptr<LinkedFacts>> facts;  // the converted file and each block linked alone
    for (const WrittenBlock& block : written.blocks) {
        const ElfImage& from = block.image ? *block.image : image;
        std::unique_ptr<LinkedFacts>& known = facts[&from];
        if (!known) known = std::make_unique<LinkedFacts>(from);
        BlockCheck(from, *known, written, block, findings).Run();
    }
    return findings;
}

}  // namespace tarnwick

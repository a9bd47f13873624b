#include "csub/position_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/hex.h"
#include "csub/address_ranges.h"
#include "csub/arm_relocations.h"
#include "csub/code_layout.h"
#include "csub/read_only_data.h"

namespace tarnwick {
namespace {

constexpr std::uint16_t kFirstReservedSection = 0xFF00;  // ABS, COMMON and the like: not a section

// What the checks need to know of one linked file: its functions, its data objects and
// which read-only data travels, to name what a relocation touches.
class LinkedFile {
public:
    explicit LinkedFile(const ElfImage& image) : image_(image), code_(image), data_(image) {
        for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
            const Elf32_Sym s = image.Symbol(i);
            if (s.st_shndx == SHN_UNDEF || s.st_shndx >= image.SectionCount()) continue;
            // gcc marks some statics (a counter in .bss) as NOTYPE; its size still tells them
            // from labels and mapping symbols.
            const std::string_view name = image.SymbolName(s);
            const bool variable = s.Type() == STT_OBJECT || (s.Type() == STT_NOTYPE && s.st_size > 0 &&
                                                             !name.starts_with("$") && !name.starts_with(".L"));
            if (variable) objects_.push_back(i);
        }
    }

    const ElfImage& Image() const { return image_; }
    const ReadOnlyData& Data() const { return data_; }

    std::string FunctionAt(std::uint32_t address) const {
        const CodeFunction* f = code_.FunctionAt(address);
        return f ? std::string(image_.SymbolName(f->symbol)) : "the code at " + HexAddress(address);
    }
    // The data object of `section` that holds `address`, or "".
    std::string ObjectAt(std::size_t section, std::uint64_t address) const {
        for (std::uint32_t i : objects_) {
            const Elf32_Sym s = image_.Symbol(i);
            if (s.st_shndx == section && address >= s.st_value &&
                address < std::uint64_t{s.st_value} + std::max(s.st_size, 1u))
                return CName(s);
        }
        return "";
    }
    // The name a symbol stands for in C: "" for a section symbol or a local label (.LC0).
    // A static inside a function is "counter.0" to gcc; its C name is "counter".
    std::string CName(const Elf32_Sym& s) const {
        if (s.Type() == STT_SECTION) return "";
        std::string_view name = image_.SymbolName(s);
        if (name.empty() || name.starts_with(".L") || name.starts_with("$")) return "";
        const std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size() &&
            name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos)
            name = name.substr(0, dot);
        return std::string(name);
    }
    // True when `section` holds an absolute relocation in [begin, end): a table of pointers.
    bool HoldsAddresses(std::size_t section, std::uint64_t begin, std::uint64_t end) const {
        for (const Elf32_Rel& r : image_.Relocations(section)) {
            const RelocationKind* kind = KindOf(r.Type());
            if (kind && kind->reach == Reach::Absolute && r.r_offset >= begin && r.r_offset < end) return true;
        }
        return false;
    }
    // The 32-bit word at `address` as linked, when a section holds it.
    std::optional<std::uint32_t> WordAt(std::uint32_t address) const {
        for (std::size_t i = 1; i < image_.SectionCount(); ++i) {
            const Elf32_Shdr& s = image_.Section(i);
            const std::span<const std::uint8_t> bytes = image_.SectionBytes(i);
            if (!(s.sh_flags & SHF_ALLOC) || address < s.sh_addr ||
                std::uint64_t{address} - s.sh_addr + 4 > bytes.size())
                continue;
            const std::uint8_t* p = bytes.data() + (address - s.sh_addr);
            return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        }
        return std::nullopt;
    }
    // What lies at `address`: a function, a data object or "address X".
    std::string NameAt(std::uint32_t address) const {
        if (const CodeFunction* f = code_.FunctionAt(address & ~1u)) return std::string(image_.SymbolName(f->symbol));
        for (std::size_t i = 1; i < image_.SectionCount(); ++i) {
            const Elf32_Shdr& s = image_.Section(i);
            if (!(s.sh_flags & SHF_ALLOC) || address < s.sh_addr || address - s.sh_addr >= s.sh_size) continue;
            const std::string object = ObjectAt(i, address);
            return object.empty() ? "data in " + std::string(image_.SectionName(i)) : object;
        }
        return "address " + HexAddress(address);
    }

    // The variable of `section` that a PC-relative literal at `place` in the code points
    // to, when a section symbol stands in for it (a static variable): gcc builds the
    // address as the literal plus the pc of an "add rN, pc" in the same function, so each
    // such instruction gives a candidate, and the one that lands on an object names it.
    std::string StaticVariableOf(std::size_t section, std::uint32_t place) const {
        const CodeFunction* f = code_.FunctionAt(place);
        const std::optional<std::uint32_t> literal = WordAt(place);
        if (!f || !literal) return "";
        const std::span<const std::uint8_t> code = code_.CodeFrom(f->address);
        for (std::uint64_t at = 0; at + 2 <= code.size() && at < f->Bytes(); at += 2) {
            const std::uint16_t hw = static_cast<std::uint16_t>(code[at] | code[at + 1] << 8);
            if ((hw & 0xFF78) != 0x4478) continue;  // ADD Rdn, PC (T2)
            std::string object = ObjectAt(section, static_cast<std::uint32_t>(*literal + f->address + at + 4));
            if (!object.empty()) return object;
        }
        return "";
    }

private:
    const ElfImage& image_;
    CodeLayout code_;
    ReadOnlyData data_;
    std::vector<std::uint32_t> objects_;  // symbol indices of the data objects
};

// One message for all the writable variables one function uses: "a, b and c (in .bss)".
std::string Writable(const std::string& who, const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string list;
    bool library = false;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const auto& [name, section] = variables[i];
        list += (i == 0                      ? ""
                 : i + 1 == variables.size() ? " and "
                                             : ", ") +
                (name.empty() ? "a variable in " + section : name + " (in " + section + ")");
        library = library || name.starts_with("_");
    }
    std::string message = who + " uses " + list +
                          (variables.size() == 1 ? ", which is writable" : ", which are writable") +
                          ": a CSUB carries no writable data, and the board runs it where the program is stored, "
                          "often in flash; keep state in the CSUB's arguments, in memory from GetMemory, or in the "
                          "firmware's CFuncRam";
    if (library) message += " (names beginning with _ are a library's own state: " + who + " cannot be used in a CSUB)";
    return message;
}

// What a library's variable is there for, where users meet it without naming it: ", which
// ..." or nothing.
std::string WhatItServes(std::string_view variable) {
    if (variable == "_ctype_") return ", which isalpha, toupper and the other tests of <ctype.h> read";
    if (variable.starts_with("_impure") || variable.starts_with("_global_impure"))
        return ", which holds errno and the C library's other per-call state";
    return "";
}

std::string PointerTable(const std::string& table) {
    return table +
           " is a table of pointers: it holds absolute addresses fixed at link time, which are wrong "
           "wherever the board puts the CSUB; store offsets or indices instead of pointers, or use a switch";
}

class Checker {
public:
    Checker(const LinkedFile& file, const SymbolNames* source, std::vector<std::string>& errors,
            std::vector<std::string>* warnings, std::set<std::string>& said)
        : file_(file), image_(file.Image()), source_(source), errors_(errors), warnings_(warnings), said_(said) {}

    // `runs`: whether the code at the relocation's place can run at all.
    void Judge(const Elf32_Rel& r, bool fromCode, std::size_t placeSection, bool runs = true) {
        runs_ = runs;
        const RelocationKind* kind = KindOf(r.Type());
        if (!kind) return;
        const Elf32_Sym sym = image_.Symbol(r.SymbolIndex());
        if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= kFirstReservedSection || sym.st_shndx >= image_.SectionCount())
            return;  // an undefined weak symbol, or a fixed address (--defsym): no link-time guess
        const Elf32_Shdr& target = image_.Section(sym.st_shndx);
        if (!(target.sh_flags & SHF_ALLOC)) return;
        const std::string where = std::string(kind->name) + " at " + HexAddress(r.r_offset);
        const std::string who = fromCode ? file_.FunctionAt(r.r_offset) : "";
        std::string variable = file_.CName(sym);
        const std::string_view section = image_.SectionName(sym.st_shndx);
        const bool writable = (target.sh_flags & SHF_WRITE) != 0;

        switch (kind->reach) {
            case Reach::Other: return;
            case Reach::ThreadLocal:
                Say(who + " uses the thread-local variable " +
                    (variable.empty() ? "in " + std::string(section) : variable) + " (" + where +
                    "): a CSUB has no thread storage; make it an ordinary variable in the function");
                return;
            case Reach::Got:
                if (writable && section != ".got") return SayWritable(who, variable, section, sym);
                if (!FromSource(variable)) {
                    Say(who + " reaches " + variable + " through the global offset table (" + where +
                        "): it is a "
                        "library's data" +
                        WhatItServes(variable) +
                        ", and cannot travel with a CSUB; do without "
                        "what uses it");
                    return;
                }
                Say(who + " reaches " + variable + " through the global offset table (" + where +
                    "), which holds addresses fixed at link time: make " + variable + " static, or build with -fPIE");
                return;
            case Reach::Absolute:
                if (!fromCode) {
                    const std::string table = file_.ObjectAt(placeSection, r.r_offset);
                    // A library's own table follows from the routine already named.
                    if (libraryNamed_ && !FromSource(table)) return;
                    Say(PointerTable(table.empty() ? "The read-only data at " + HexAddress(r.r_offset) : table) + " (" +
                        where + ")");
                    return;
                }
                {
                    const std::optional<std::uint32_t> word = kind->type == 2 ? file_.WordAt(r.r_offset) : std::nullopt;
                    const std::string what = word               ? file_.NameAt(*word)
                                             : variable.empty() ? "data in " + std::string(section)
                                                                : variable;
                    if (!FromSource(who)) {
                        libraryNamed_ = true;
                        Say(who +
                            " is a library routine built to run at one fixed address: it uses the absolute "
                            "address of " +
                            what + WhatItServes(what) + " (" + where +
                            "); it cannot run in a CSUB, so write what you need of it in your own code");
                        return;
                    }
                    Say(who + " uses the absolute address of " + what + " (" + where +
                        "), fixed at link time and wrong wherever the board puts the CSUB: build with -fPIE (or "
                        "-fPIC), which reaches it relative to the code");
                }
                return;
            case Reach::Branch:
            case Reach::Relative:
                if (image_.SymbolName(sym) == "_GLOBAL_OFFSET_TABLE_") return;  // its entries are judged themselves
                if (target.sh_flags & SHF_EXECINSTR) return;  // a branch: the branch check follows those
                if (writable) {
                    if (variable.empty() && fromCode && kind->type == 3)
                        variable = file_.StaticVariableOf(sym.st_shndx, r.r_offset);
                    return SayWritable(who, variable, section, sym);
                }
                if (file_.Data().Carries(sym.st_shndx) || !fromCode) return;
                Say(who + " uses " + (variable.empty() ? "read-only data" : variable) + " in " + std::string(section) +
                    " (" + where +
                    "), which the linker placed where it cannot travel with the code: link with the "
                    "shipped arm-gcc-link.ld, which puts the read-only data right after the code");
                return;
        }
    }

private:
    // Whether the user's source defines `name`; true when that is not known.
    bool FromSource(std::string_view name) const { return !source_ || name.empty() || source_->contains(name); }

    void SayWritable(const std::string& who, const std::string& variable, std::string_view section,
                     const Elf32_Sym& sym) {
        // No name, in writable data that holds absolute addresses: the initial contents of a
        // local array of pointers, which gcc copies in from there.
        const Elf32_Shdr& data = image_.Section(sym.st_shndx);
        if (variable.empty() && !who.empty() &&
            file_.HoldsAddresses(sym.st_shndx, data.sh_addr, std::uint64_t{data.sh_addr} + data.sh_size))
            return Say(who + " copies an initialised table of pointers from " + std::string(section) +
                       " (a local array of function or data pointers with an initialiser): its entries are absolute "
                       "addresses fixed at link time, wrong wherever the board puts the CSUB; fill the table at run "
                       "time (table[0] = f; ...), or keep indices and call through a switch");
        if (!variable.empty()) {
            for (std::uint32_t i = 0; i < image_.SymbolCount(); ++i) {
                const Elf32_Sym s = image_.Symbol(i);
                if (s.st_shndx == sym.st_shndx && file_.CName(s) == variable &&
                    file_.HoldsAddresses(s.st_shndx, s.st_value, std::uint64_t{s.st_value} + s.st_size))
                    return Say(PointerTable(variable) + " (" + who + " reads it; the table lives in " +
                               std::string(section) + ")");
            }
        }
        auto& used = writable_[who];
        if (used.empty()) writableOrder_.emplace_back(who, runs_);
        const std::pair<std::string, std::string> entry{variable, std::string(section)};
        if (std::find(used.begin(), used.end(), entry) == used.end()) used.push_back(entry);
    }

public:
    // The writable variables, one message per function, after every relocation was seen.
    void Finish() {
        for (const auto& [who, runs] : writableOrder_) {
            runs_ = runs;
            Say(Writable(who, writable_[who]));
        }
        writable_.clear();
        writableOrder_.clear();
    }

private:
    // A fault in code that never runs only warns: it is written to keep the rest in place.
    void Say(const std::string& message) {
        if (!said_.insert(message).second) return;
        if (runs_)
            errors_.push_back(message);
        else if (warnings_)
            warnings_->push_back("warning: " + message +
                                 " (main does not reach this code, so it can never run: the CSUB is written all the "
                                 "same)");
    }

    const LinkedFile& file_;
    const ElfImage& image_;
    const SymbolNames* source_;
    bool libraryNamed_ = false;  // a library routine was named: its own tables follow from it
    std::vector<std::string>& errors_;
    std::vector<std::string>* warnings_;
    std::set<std::string>& said_;
    bool runs_ = true;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> writable_;  // function: variable, section
    std::vector<std::pair<std::string, bool>> writableOrder_;  // the functions, as they came, and whether they run
};

}  // namespace

std::vector<std::string> FindPositionErrors(const ElfImage& image, const WrittenCsub& written,
                                            const SymbolNames* source, std::vector<std::string>* warnings) {
    std::vector<std::string> errors;
    std::set<std::string> said;
    for (const WrittenBlock& block : written.blocks) {
        const ElfImage& from = block.image ? *block.image : image;
        if (!from.KeptRelocations() || from.CodeSectionIndex() <= 0) continue;
        const LinkedFile file(from);
        Checker checker(file, source, errors, warnings, said);
        std::vector<AddressRanges::Range> code;
        for (const WrittenFunction& f : block.functions)
            code.emplace_back(f.address, std::uint64_t{f.address} + f.ByteCount());
        const AddressRanges written(std::move(code));
        const std::size_t text = static_cast<std::size_t>(from.CodeSectionIndex());
        for (const Elf32_Rel& r : from.Relocations(text))
            if (written.Holds(r.r_offset)) checker.Judge(r, true, text, !block.runs || block.runs->Holds(r.r_offset));
        if (block.data.Empty()) {
            checker.Finish();
            continue;
        }
        const std::uint64_t begin = block.data.address, end = begin + block.data.bytes.size();
        for (std::size_t s = 1; s < from.SectionCount(); ++s) {
            if (!file.Data().Carries(s)) continue;
            for (const Elf32_Rel& r : from.Relocations(s))
                if (r.r_offset >= begin && r.r_offset < end) checker.Judge(r, false, s);
        }
        checker.Finish();
    }
    return errors;
}

}  // namespace tarnwick

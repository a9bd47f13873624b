/*
 * Turns the bytes of an ELF32 ARM file into an image that answers by section, symbol and
 * relocation. Load reads a file and Parse takes bytes already in memory; both end in the Parse
 * that owns the buffer and runs CheckHeader, CheckSections and CheckSymbols in that order. Those
 * fill the shared state (the header, the section list and the indexes of the symbol, string and
 * code sections), and the first problem found ends the parse with an ElfError that names the field
 * and its file offset. The lookups lean on those checks, so new reading code belongs after the
 * check that bounds it. Names and byte ranges are returned as views into the image's buffer, not
 * as copies.
 */
#include "csub/elf_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/hex.h"
#include "common/read_file.h"

namespace tarnwick {
namespace {

constexpr std::uint8_t kElfClass32 = 1;
constexpr std::uint8_t kElfDataLittleEndian = 1;
constexpr std::uint16_t kMachineArm = 40;
constexpr std::uint16_t kTypeRelocatable = 1;
constexpr std::uint16_t kTypeExecutable = 2;
constexpr std::uint16_t kFirstReservedSection = 0xFF00;  // SHN_LORESERVE: ABS, COMMON and the like
constexpr std::uint64_t kLargestElf32 = 0xFFFFFFFFull;   // every offset of the format is 32 bits

// Header field offsets, for the messages.
constexpr std::uint64_t kClassAt = 4, kDataAt = 5, kTypeAt = 16, kMachineAt = 18, kShoffAt = 32, kShentsizeAt = 46,
                        kShstrndxAt = 50;
// Within a section header and a symbol entry.
constexpr std::uint64_t kShNameAt = 0, kShOffsetAt = 16, kShEntsizeAt = 36;
// Used only to say where a bad field lies: for symbol 3 of a table at 0x200 the entry is at 0x230,
// and its st_shndx at 0x23E.
constexpr std::uint64_t kStNameAt = 0, kStValueAt = 4, kStShndxAt = 14;

// Words for an error message only. CheckHeader asks after it has ruled out 40, so the default "not
// ARM" holds for any number without a case.
std::string MachineName(std::uint16_t machine) {
    switch (machine) {
        case 0: return "none";
        case 3: return "x86";
        case 8: return "MIPS";
        case 20: return "PowerPC";
        case 62: return "x86-64";
        case 183: return "AArch64, 64-bit ARM";
        case 243: return "RISC-V";
        default: return "not ARM";
    }
}

// Both 1 and 2 need a text, because either can be the wrong type, depending on the kind of file
// asked for.
std::string TypeName(std::uint16_t type) {
    switch (type) {
        case 0: return "no file type";
        case 1: return "a relocatable object file";
        case 2: return "an executable";
        case 3: return "a shared object";
        case 4: return "a core dump";
        default: return "not an executable";
    }
}

// The result converts to both return types used here, ElfExpected and std::optional<ElfError>, so
// a check can return it directly.
ElfError Fault(ElfProblem problem, std::string field, std::uint64_t offset, std::string message) {
    return ElfError{problem, std::move(field), offset, std::move(message)};
}

std::string SizeText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Keeps the low 32 bits: 0x100000010 would become 0x10. An end that may pass 4 GiB therefore goes
// through EndText, which tests the range first.
std::uint32_t At32(std::uint64_t offset) { return static_cast<std::uint32_t>(offset); }

// An address or end of a range, which may lie beyond what 32 bits hold.
std::string EndText(std::uint64_t end) { return end > kLargestElf32 ? "beyond 4 GiB" : HexAddress(At32(end)); }

}  // namespace

ElfExpected<ElfImage> ElfImage::Load(const std::string& pathUtf8, const FileLoader& files, ElfKind kind) {
    FileBytes bytes;
    // The limit goes to the loader, so a file too large for 32-bit offsets is reported by its
    // status and never reaches Parse.
    switch (files.Load(pathUtf8, bytes, kLargestElf32)) {
        case ReadStatus::Ok: return Parse(std::move(bytes), kind);
        case ReadStatus::TooLarge:
            return Fault(ElfProblem::TooLarge, "file size", 0,
                         pathUtf8 + " is larger than an ELF32 file can be (4 GiB): it is not a linked CSUB");
        // Reported below the switch, so that the function returns an error for a status without a
        // case here as well.
        case ReadStatus::CannotOpen: break;
    }
    return Fault(ElfProblem::CannotOpen, "file", 0, "Cannot open or read " + pathUtf8);
}

// The image must own its bytes, since names and spans point into them; with the copy, the caller's
// buffer may go once this returns. An empty view may hold a null pointer, which memcpy must not be
// given even for zero bytes.
ElfExpected<ElfImage> ElfImage::Parse(std::string_view bytes, ElfKind kind) {
    FileBytes copy;
    if (!bytes.empty()) std::memcpy(copy.Allocate(bytes.size()), bytes.data(), bytes.size());
    return Parse(std::move(copy), kind);
}

ElfExpected<ElfImage> ElfImage::Parse(FileBytes bytes, ElfKind kind) {
    ElfImage image;
    image.file_ = std::move(bytes);
    // The order matters: CheckSections indexes the section list with e_shstrndx, which CheckHeader
    // has bounded, and CheckSymbols reads the tables whose place CheckSections has verified.
    // Swapped, they would read through unchecked offsets.
    if (auto error = image.CheckHeader(kind)) return std::move(*error);
    if (auto error = image.CheckSections()) return std::move(*error);
    if (auto error = image.CheckSymbols()) return std::move(*error);
    return image;
}

// The same buffer seen as unsigned bytes, without a copy; the span is good only as long as that
// buffer lives.
std::span<const std::uint8_t> ElfImage::Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(file_.data), file_.size};
}

// For ranges that come from outside the checked tables. The range is tested in 64 bits before it
// is narrowed to size_t, and `what` serves both as the error's field and as the start of its
// message.
ElfExpected<std::span<const std::uint8_t>> ElfImage::BytesAt(std::uint64_t offset, std::uint64_t size,
                                                             const std::string& what) const {
    if (!Holds(offset, size))
        return Fault(ElfProblem::BytesOutside, what, offset,
                     what + " (" + SizeText(size) + " at file offset " + HexAddress(At32(offset)) +
                         ") lies outside the file, which holds " + SizeText(file_.size));
    return Bytes().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

std::optional<ElfError> ElfImage::CheckHeader(ElfKind kind) {
    const std::uint64_t size = file_.size;
    // Comes before the header is parsed, which reads all 52 bytes.
    if (size < Elf32_Ehdr::kSize)
        return Fault(ElfProblem::ShortHeader, "e_ident", 0,
                     "The file holds " + SizeText(size) + ", fewer than the 52 of an ELF header");
    header_ = Elf32_Ehdr::Parse(Bytes().data());
    const auto& id = header_.e_ident;
    if (id[0] != 0x7F || id[1] != 'E' || id[2] != 'L' || id[3] != 'F')
        return Fault(ElfProblem::NotElf, "e_ident", 0, "Not an ELF file: it does not begin with 0x7F \"ELF\"");
    // The section table is read with 32-bit field positions and sizes, which a 64-bit file does
    // not share, so the class is settled before any of those fields is used.
    if (id[4] != kElfClass32)
        return Fault(ElfProblem::NotElf32, "e_ident[EI_CLASS]", kClassAt,
                     "Not an ELF32 file: e_ident[EI_CLASS] at offset 4 is " + std::to_string(id[4]) +
                         (id[4] == 2 ? " (64-bit)" : "") + ", not 1; a CSUB holds 32-bit ARM code");
    // Must come before the checks of fields wider than a byte: a big-endian file stores machine 40
    // as 00 28, which read as little-endian is 10240, and the message would blame the wrong field.
    if (id[5] != kElfDataLittleEndian)
        return Fault(ElfProblem::NotLittleEndian, "e_ident[EI_DATA]", kDataAt,
                     "Not a little-endian ELF file: e_ident[EI_DATA] at offset 5 is " + std::to_string(id[5]) +
                         (id[5] == 2 ? " (big-endian)" : "") + ", not 1; the board runs little-endian ARM code");
    if (header_.e_machine != kMachineArm)
        return Fault(ElfProblem::NotArm, "e_machine", kMachineAt,
                     "Not ARM code: e_machine at offset 18 is " + std::to_string(header_.e_machine) + " (" +
                         MachineName(header_.e_machine) + "), not 40 (ARM); compile with arm-none-eabi-gcc");
    // A wrong type gives the same problem code for either kind; the message tells which type was
    // wanted.
    if (kind == ElfKind::Object && header_.e_type != kTypeRelocatable)
        return Fault(ElfProblem::NotExecutable, "e_type", kTypeAt,
                     "Not an object file: e_type at offset 16 is " + std::to_string(header_.e_type) + " (" +
                         TypeName(header_.e_type) + "), not 1");
    if (kind == ElfKind::Executable && header_.e_type != kTypeExecutable)
        return Fault(ElfProblem::NotExecutable, "e_type", kTypeAt,
                     "Not a linked executable: e_type at offset 16 is " + std::to_string(header_.e_type) + " (" +
                         TypeName(header_.e_type) + "), not 2; convert the .elf file that the linker wrote");
    // The table is stepped through in units of Elf32_Shdr::kSize, so another entry size would put
    // every header after the first in the wrong place.
    if (header_.e_shentsize != Elf32_Shdr::kSize)
        return Fault(ElfProblem::SectionHeaderSize, "e_shentsize", kShentsizeAt,
                     "e_shentsize at offset 46 is " + std::to_string(header_.e_shentsize) + ", not 40");
    // Summed in 64 bits so that it cannot wrap: e_shoff 0xFFFFFFF0 with two headers gives
    // 0x100000040, which fails the test below, where 32 bits would give 0x40 and might pass.
    const std::uint64_t tableEnd = std::uint64_t{header_.e_shoff} + std::uint64_t{header_.e_shnum} * Elf32_Shdr::kSize;
    if (tableEnd > size)
        return Fault(ElfProblem::SectionTableOutside, "e_shoff", kShoffAt,
                     "The section header table lies outside the file: e_shoff " + HexAddress(header_.e_shoff) +
                         " (offset 32) and e_shnum " + std::to_string(header_.e_shnum) + " (offset 48) reach " +
                         std::to_string(tableEnd) + ", the file holds " + SizeText(size));
    sections_.reserve(header_.e_shnum);
    for (std::uint32_t i = 0; i < header_.e_shnum; ++i)
        sections_.push_back(Elf32_Shdr::Parse(Bytes().data() + header_.e_shoff + i * Elf32_Shdr::kSize));
    // Also refuses a file without sections, since index 0 is not below a count of 0. CheckSections
    // can then index the list with e_shstrndx without asking again.
    if (header_.e_shstrndx >= sections_.size())
        return Fault(ElfProblem::SectionNameIndex, "e_shstrndx", kShstrndxAt,
                     "e_shstrndx at offset 50 is " + std::to_string(header_.e_shstrndx) + ", but the file has " +
                         std::to_string(sections_.size()) + " sections");
    return std::nullopt;
}

std::optional<ElfError> ElfImage::CheckSections() {
    const std::uint64_t size = file_.size;
    auto headerAt = [&](std::size_t i) { return std::uint64_t{header_.e_shoff} + i * Elf32_Shdr::kSize; };
    auto outside = [&](const Elf32_Shdr& s) {
        // A NOBITS section such as .bss has a size but no bytes in the file, so its range is not
        // held against the file's size. The sum is made in 64 bits, as two 32-bit fields may wrap.
        return s.sh_type != SHT_NOBITS && std::uint64_t{s.sh_offset} + s.sh_size > size;
    };

    // The symbol tables first, as the conversion has always checked them.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Elf32_Shdr& s = sections_[i];
        if (s.sh_type != SHT_SYMTAB) continue;
        // Symbol() finds an entry by multiplying its index by 16, so a table with another step
        // cannot be read.
        if (s.sh_entsize != Elf32_Sym::kSize)
            return Fault(ElfProblem::SymbolEntrySize, "sh_entsize", headerAt(i) + kShEntsizeAt,
                         "Symbol table (section " + std::to_string(i) + "): sh_entsize at offset " +
                             HexAddress(At32(headerAt(i) + kShEntsizeAt)) + " is " + std::to_string(s.sh_entsize) +
                             ", not 16");
        if (outside(s))
            return Fault(ElfProblem::SymbolTableOutside, "sh_size", headerAt(i) + kShOffsetAt,
                         "Symbol table (section " + std::to_string(i) + ") lies outside the file: sh_offset " +
                             HexAddress(s.sh_offset) + " and sh_size " + std::to_string(s.sh_size) + " reach " +
                             std::to_string(std::uint64_t{s.sh_offset} + s.sh_size) + ", the file holds " +
                             SizeText(size));
        // With several symbol tables the last one is kept; index and count are set together and
        // belong to the same table.
        symtabIndex_ = static_cast<int>(i);
        // A partial entry at the end is dropped: 40 bytes give 2 symbols.
        symbolCount_ = s.sh_size / Elf32_Sym::kSize;
    }

    // The section-name table must be in the file before any name is read from it.
    const std::size_t namesIndex = header_.e_shstrndx;
    const Elf32_Shdr& names = sections_[namesIndex];
    auto contentsOutside = [&](std::size_t i) {
        const Elf32_Shdr& s = sections_[i];
        return Fault(ElfProblem::SectionOutside, "sh_offset", headerAt(i) + kShOffsetAt,
                     "Section " + std::to_string(i) + " lies outside the file: sh_offset " + HexAddress(s.sh_offset) +
                         " and sh_size " + std::to_string(s.sh_size) + " (section header at offset " +
                         HexAddress(At32(headerAt(i))) + ") reach " +
                         std::to_string(std::uint64_t{s.sh_offset} + s.sh_size) + ", the file holds " + SizeText(size));
    };
    // Tested without `outside`, which would excuse a NOBITS section: names are read from this one
    // whatever its type says.
    if (std::uint64_t{names.sh_offset} + names.sh_size > size) return contentsOutside(namesIndex);

    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Elf32_Shdr& s = sections_[i];
        // A name needs a zero byte before the table ends. In a table of 10 bytes, sh_name 7 passes
        // if one of bytes 7 to 9 is zero, and 10 fails at once. The first test also keeps the
        // length given to memchr from wrapping below zero.
        if (s.sh_name >= names.sh_size ||
            !std::memchr(file_.data + names.sh_offset + s.sh_name, 0, names.sh_size - s.sh_name))
            return Fault(ElfProblem::SectionNameOutside, "sh_name", headerAt(i) + kShNameAt,
                         "Section " + std::to_string(i) + ": sh_name " + HexAddress(s.sh_name) +
                             " (section header at offset " + HexAddress(At32(headerAt(i))) +
                             ") is not a name inside the section-name table of " + SizeText(names.sh_size));
        // Once this loop is through, SectionBytes and the relocation walk can use sh_offset and
        // sh_size without testing them again.
        if (outside(s)) return contentsOutside(i);
    }

    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Elf32_Shdr& s = sections_[i];
        // Seven characters are compared, so ".strtab.x" counts too, while ".shstrtab" does not and
        // the section names are not mistaken for symbol names. The last match is kept.
        if (s.sh_type == SHT_STRTAB && SectionName(i).substr(0, 7) == ".strtab") strtabIndex_ = static_cast<int>(i);
        // The flags must be exactly these two: a section that is also writable is not taken as the
        // code section. Where several qualify, as in an object file with a section per function,
        // the last is kept.
        if (s.sh_type == SHT_PROGBITS && s.sh_flags == (SHF_ALLOC | SHF_EXECINSTR) && i > 0)
            textIndex_ = static_cast<int>(i);
    }
    return std::nullopt;
}

// A file without a symbol table passes. Without a string table the names go unchecked, and
// messages give the symbol's number instead.
std::optional<ElfError> ElfImage::CheckSymbols() const {
    if (symtabIndex_ < 0) return std::nullopt;
    const Elf32_Shdr& symtab = sections_[symtabIndex_];
    const Elf32_Shdr* strtab = strtabIndex_ >= 0 ? &sections_[strtabIndex_] : nullptr;
    for (std::uint32_t i = 0; i < symbolCount_; ++i) {
        const Elf32_Sym s = Symbol(i);
        const std::uint64_t entry = std::uint64_t{symtab.sh_offset} + std::uint64_t{i} * Elf32_Sym::kSize;
        // Done for symbols of every type, ahead of the filter below, because MappingSymbols later
        // reads the names of untyped ones.
        if (strtab && (s.st_name >= strtab->sh_size ||
                       !std::memchr(file_.data + strtab->sh_offset + s.st_name, 0, strtab->sh_size - s.st_name)))
            return Fault(ElfProblem::SymbolNameOutside, "st_name", entry + kStNameAt,
                         "Symbol " + std::to_string(i) + ": st_name " + HexAddress(s.st_name) +
                             " (symbol entry at offset " + HexAddress(At32(entry)) +
                             ") is not a name inside the symbol-name table of " + SizeText(strtab->sh_size));

        if (s.Type() != STT_FUNC && s.Type() != STT_OBJECT) continue;
        // Undefined symbols (0) and reserved indexes such as ABS have no section whose range they
        // could leave.
        if (s.st_shndx == 0 || s.st_shndx >= kFirstReservedSection) continue;
        // A lambda, so that the text is built only when there is an error to report.
        auto who = [&] { return strtab ? "Symbol " + std::string(SymbolName(s)) : "Symbol " + std::to_string(i); };
        // Must precede the lookup below, which indexes the list with this number.
        if (s.st_shndx >= sections_.size())
            return Fault(ElfProblem::SymbolOutsideSection, "st_shndx", entry + kStShndxAt,
                         who() + ": st_shndx " + std::to_string(s.st_shndx) + " (symbol entry at offset " +
                             HexAddress(At32(entry)) + ") names no section; the file has " +
                             std::to_string(sections_.size()));
        const Elf32_Shdr& section = sections_[s.st_shndx];
        // A Thumb function has bit 0 of its address set: st_value 0x101 means code at 0x100. A
        // data object may truly lie at an odd address, so its value is left alone.
        const std::uint64_t begin = s.Type() == STT_FUNC ? (s.st_value & ~1u) : s.st_value;
        const std::uint64_t end = begin + s.st_size;
        const std::uint64_t sectionEnd = std::uint64_t{section.sh_addr} + section.sh_size;
        // A hand-written routine may count code ahead of its entry in its size (newlib's
        // strcmp for the M7 does, by 8 bytes), and so run past the section by as much:
        // what the section holds is then what it has. A larger excess is a damaged size.
        const std::uint64_t aheadOfEntry = begin >= section.sh_addr ? begin - section.sh_addr : 0;
        // With a section from 0 to 0x100 and an entry at 0x10, size 0xF8 ends at 0x108: 8 too far,
        // no more than the 0x10 ahead of the entry, so it passes. Size 0x110 ends 0x20 too far and
        // fails. When the end lies inside the section the subtraction wraps, which does not
        // matter, as the result is used only for an end beyond it.
        const bool countsCodeAhead = s.Type() == STT_FUNC && begin < sectionEnd && end - sectionEnd <= aheadOfEntry;
        // A start exactly at the section's end is allowed for a symbol of size 0, as a label
        // behind the last byte has. In an object file sh_addr is normally 0 and st_value an offset
        // into the section, so the same comparison serves both kinds.
        if (begin < section.sh_addr || begin > sectionEnd || (end > sectionEnd && !countsCodeAhead))
            return Fault(ElfProblem::SymbolOutsideSection, "st_value", entry + kStValueAt,
                         who() + " leaves its section " + std::string(SectionName(s.st_shndx)) + ": st_value " +
                             HexAddress(s.st_value) + " and st_size " + std::to_string(s.st_size) +
                             " (symbol entry at offset " + HexAddress(At32(entry)) + ") span " +
                             HexAddress(At32(begin)) + " to " + EndText(end) + ", the section " +
                             HexAddress(section.sh_addr) + " to " + EndText(sectionEnd));
    }
    return std::nullopt;
}

std::string_view ElfImage::StringAt(const Elf32_Shdr& table, std::uint32_t offset) const {
    // Gives an empty name instead of an error. The first test also keeps the length below from
    // wrapping.
    if (offset >= table.sh_size || std::uint64_t{table.sh_offset} + table.sh_size > file_.size) return {};
    const std::string_view rest(file_.data + table.sh_offset + offset, table.sh_size - offset);
    // Without a zero byte, find gives npos and the minimum is kMaxNameLength; a longer name is cut
    // to that length.
    return rest.substr(0, std::min(rest.find('\0'), kMaxNameLength));
}

std::string_view ElfImage::SectionName(std::size_t index) const {
    return StringAt(sections_[header_.e_shstrndx], Section(index).sh_name);
}

// Runs to the end on purpose: of several sections with one name the last wins, as it does for the
// indexes chosen in CheckSections.
std::optional<std::size_t> ElfImage::FindSection(std::string_view name) const {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (SectionName(i) == name) found = i;
    return found;
}

std::span<const std::uint8_t> ElfImage::SectionBytes(std::size_t index) const {
    const Elf32_Shdr& s = Section(index);
    // Empty although sh_size may not be 0; a caller that needs the size of such a section must
    // take it from the header.
    if (s.sh_type == SHT_NOBITS) return {};
    return Bytes().subspan(s.sh_offset, s.sh_size);
}

Elf32_Sym ElfImage::Symbol(std::uint32_t index) const {
    // Reading past the table is a caller's error, not a damaged file, hence an exception rather
    // than an ElfError.
    if (index >= symbolCount_) throw std::out_of_range("symbol index " + std::to_string(index));
    return Elf32_Sym::Parse(Bytes().data() + sections_[symtabIndex_].sh_offset + std::size_t{index} * Elf32_Sym::kSize);
}

std::string_view ElfImage::SymbolName(std::uint32_t index) const { return SymbolName(Symbol(index)); }

// For callers that have already parsed the entry; the overload by index parses it first. Without a
// string table the name is empty.
std::string_view ElfImage::SymbolName(const Elf32_Sym& symbol) const {
    if (strtabIndex_ < 0) return {};
    return StringAt(sections_[strtabIndex_], symbol.st_name);
}

// Marks where Thumb code, ARM code and data begin in a section: by the ARM ELF convention each
// mark holds up to the next one, so the result is sorted by address.
std::vector<MappingSymbol> ElfImage::MappingSymbols(std::size_t section) const {
    std::vector<MappingSymbol> mapping;
    for (std::uint32_t i = 0; i < symbolCount_; ++i) {
        const Elf32_Sym s = Symbol(i);
        if (s.st_shndx != section || s.Type() != STT_NOTYPE) continue;
        const std::string_view name = SymbolName(s);
        // Takes "$t" and "$t.12" but not "$tx". The length test comes first because name[1] and
        // name[2] are read after it.
        if (name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.')) continue;
        switch (name[1]) {
            case 't': mapping.push_back({s.st_value, MappingKind::Thumb}); break;
            case 'a': mapping.push_back({s.st_value, MappingKind::Arm}); break;
            case 'd': mapping.push_back({s.st_value, MappingKind::Data}); break;
            default: break;
        }
    }
    // Stable, so marks at the same address keep their order in the symbol table.
    std::stable_sort(mapping.begin(), mapping.end(),
                     [](const MappingSymbol& a, const MappingSymbol& b) { return a.address < b.address; });
    return mapping;
}

namespace {

// The relocation sections that apply to `target` (any, when target is npos) and use the
// symbol table `symtab`, with their entry size.
template <typename Visit>
void ForEachRelocationSection(const std::vector<Elf32_Shdr>& sections, int symtab, std::size_t target, Visit visit) {
    for (const Elf32_Shdr& s : sections) {
        if (s.sh_type != SHT_REL && s.sh_type != SHT_RELA) continue;
        const std::size_t size = s.sh_type == SHT_REL ? Elf32_Rel::kSize : Elf32_Rel::kSizeWithAddend;
        // A relocation names its symbol by index, which means something only in the table that
        // sh_link points to. A negative `symtab` is ruled out before the cast, which would make a
        // large index of it. Sections with an unexpected entry size are passed over, not reported.
        if (s.sh_entsize != size || symtab < 0 || s.sh_link != static_cast<std::uint32_t>(symtab)) continue;
        if (target != static_cast<std::size_t>(-1) && s.sh_info != target) continue;
        visit(s, size);
    }
}

}  // namespace

// The result follows the order of the sections and of the entries within them; it is not sorted by
// address.
std::vector<Elf32_Rel> ElfImage::Relocations(std::size_t target) const {
    std::vector<Elf32_Rel> relocations;
    ForEachRelocationSection(sections_, symtabIndex_, target, [&](const Elf32_Shdr& s, std::size_t size) {
        // The contents lie inside the file: every section's were checked.
        for (std::uint64_t at = 0; at + size <= s.sh_size; at += size) {
            const Elf32_Rel r = Elf32_Rel::Parse(Bytes().data() + s.sh_offset + at);
            // An entry with a symbol index beyond the table is left out, so Symbol() does not
            // throw for an index taken from the result.
            if (r.SymbolIndex() < symbolCount_) relocations.push_back(r);
        }
    });
    return relocations;
}

// Tells whether relocations remain for a section that is loaded to memory. Those for debug
// sections alone do not count, as these lack SHF_ALLOC.
bool ElfImage::KeptRelocations() const {
    bool kept = false;
    ForEachRelocationSection(
        sections_, symtabIndex_, static_cast<std::size_t>(-1), [&](const Elf32_Shdr& s, std::size_t) {
            // sh_info comes unchecked from the file, so it is bounded before it is used as an
            // index. The walk cannot be stopped early; `kept ||` holds on to a hit.
            kept = kept || (s.sh_info < sections_.size() && (sections_[s.sh_info].sh_flags & SHF_ALLOC));
        });
    return kept;
}

}  // namespace tarnwick

#pragma once
// The linked ELF32 file, brought once into memory and checked once, with typed views in
// the manner of LLVM's object::ELFFile. Every other part of the program that looks at
// an ELF file (the conversion, the checks after it, tarnwick run's notes, the tests and
// the fuzzer) does so through this class; nothing else decodes ELF bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "common/read_file.h"
#include "csub/elf_types.h"

namespace tarnwick {

// What is wrong with a file. The first group are the faults the conversion has always
// reported in words of its own; the others are checks that make sure that everything
// the conversion reads lies where the file says it does.
enum class ElfProblem {
    CannotOpen,            // the file cannot be opened or read
    ShortHeader,           // fewer bytes than a file header
    NotElf,                // no 0x7F "ELF" at the start
    SectionHeaderSize,     // e_shentsize is not 40
    SectionTableOutside,   // the section header table runs past the end of the file
    SectionNameIndex,      // e_shstrndx names no section
    SymbolEntrySize,       // a symbol table's sh_entsize is not 16
    SymbolTableOutside,    // a symbol table runs past the end of the file
    TooLarge,              // more bytes than an ELF32 file can address
    NotElf32,              // e_ident[EI_CLASS]
    NotLittleEndian,       // e_ident[EI_DATA]
    NotArm,                // e_machine
    NotExecutable,         // e_type
    SectionNameOutside,    // a section's name is not a string inside the section-name table
    SectionOutside,        // a section's contents run past the end of the file
    SymbolNameOutside,     // a symbol's name is not a string inside the symbol-name table
    SymbolOutsideSection,  // a symbol's value or size leaves its section
    BytesOutside,          // a range asked for lies outside the file
};

// One fault: which, the field that shows it, that field's place in the file, and one
// line for the user that says all three.
struct ElfError {
    ElfProblem problem;
    std::string field;
    std::uint64_t offset = 0;
    std::string message;
};

// A value or the fault that prevented it.
template <typename T>
using ElfExpected = Expected<T, ElfError>;

// A mapping symbol of the ARM ELF ABI: where code of one kind or literal data starts.
enum class MappingKind { Thumb, Arm, Data };
struct MappingSymbol {
    std::uint32_t address = 0;
    MappingKind kind = MappingKind::Thumb;
};

// What kind of ELF file is expected: a linked executable (what a CSUB is made from) or
// the compiler's object file (read for the names of the functions it defines).
enum class ElfKind { Executable, Object };

class ElfImage {
public:
    // Brings the file into memory through `files` (read with one read, or mapped) and
    // checks it (Parse).
    static ElfExpected<ElfImage> Load(const std::string& pathUtf8, const FileLoader& files = ReadingFileLoader(),
                                      ElfKind kind = ElfKind::Executable);
    // Checks `bytes` as an ELF file for a CSUB, in this order, and keeps them:
    //  - the header: at least 52 bytes, 0x7F "ELF", ELFCLASS32, little-endian, ARM (40),
    //    an executable (ET_EXEC); section headers of 40 bytes, all inside the file; a
    //    section-name index that names a section;
    //  - every symbol table: entries of 16 bytes, inside the file;
    //  - every section: its name a terminated string inside the section-name table, its
    //    contents (unless SHT_NOBITS) inside the file;
    //  - every symbol of the symbol table: its name a terminated string inside the
    //    symbol-name table (when there is one); a function or data object defined in a
    //    section lies, value and size, inside that section.
    // The first fault found is the result.
    static ElfExpected<ElfImage> Parse(FileBytes bytes, ElfKind kind = ElfKind::Executable);
    static ElfExpected<ElfImage> Parse(std::string_view bytes, ElfKind kind = ElfKind::Executable);  // a copy

    std::uint64_t FileSize() const { return file_.size; }
    std::span<const std::uint8_t> Bytes() const;
    bool Holds(std::uint64_t offset, std::uint64_t size) const {
        return offset <= file_.size && size <= file_.size - offset;
    }
    // `size` bytes from `offset`; a BytesOutside error naming `what` when they are not
    // all in the file.
    ElfExpected<std::span<const std::uint8_t>> BytesAt(std::uint64_t offset, std::uint64_t size,
                                                       const std::string& what) const;

    const Elf32_Ehdr& Header() const { return header_; }
    std::size_t SectionCount() const { return sections_.size(); }
    // Section headers by index (index < SectionCount(); out of range throws std::out_of_range).
    const Elf32_Shdr& Section(std::size_t index) const { return sections_.at(index); }
    const std::vector<Elf32_Shdr>& Sections() const { return sections_; }
    // The section's name (at most kMaxNameLength characters of it).
    std::string_view SectionName(std::size_t index) const;
    // The last section of that name, if any.
    std::optional<std::size_t> FindSection(std::string_view name) const;
    // The section's contents; empty for SHT_NOBITS.
    std::span<const std::uint8_t> SectionBytes(std::size_t index) const;

    // The sections the conversion works with, chosen as it always has: when several
    // qualify, the last one in the table.
    //  - the symbol table: SHT_SYMTAB; -1 when there is none;
    //  - the symbol-name table: SHT_STRTAB whose name begins with ".strtab"; -1 when none;
    //  - the code section: SHT_PROGBITS with flags exactly SHF_ALLOC | SHF_EXECINSTR;
    //    0 when none (index 0 is never a section with contents).
    int SymbolTableIndex() const { return symtabIndex_; }
    int SymbolNameTableIndex() const { return strtabIndex_; }
    int CodeSectionIndex() const { return textIndex_; }

    // The entries of the symbol table, decoded from the file as they are asked for.
    std::uint32_t SymbolCount() const { return symbolCount_; }
    Elf32_Sym Symbol(std::uint32_t index) const;
    // The symbol's name from the symbol-name table (at most kMaxNameLength characters);
    // empty when there is no such table.
    std::string_view SymbolName(std::uint32_t index) const;
    std::string_view SymbolName(const Elf32_Sym& symbol) const;

    // The mapping symbols ($t, $a, $d and their "$t.name" forms) of one section, by address.
    std::vector<MappingSymbol> MappingSymbols(std::size_t section) const;

    // The relocations of the places in section `target` that the linker kept
    // (--emit-relocs), from every SHT_REL and SHT_RELA section that applies to it and uses
    // the symbol table. A relocation section whose entries are not 8 (REL) or 12 (RELA)
    // bytes is not read; entries naming no symbol of the table are left out.
    std::vector<Elf32_Rel> Relocations(std::size_t target) const;
    // True when any relocation section applies to section `target`: the file was linked
    // with --emit-relocs (a section without relocations then has none to keep).
    bool KeptRelocations() const;

    // Names are kept to at most this many characters; the file's names have no limit.
    static constexpr std::size_t kMaxNameLength = 255;

private:
    ElfImage() = default;
    std::string_view StringAt(const Elf32_Shdr& table, std::uint32_t offset) const;
    std::optional<ElfError> CheckHeader(ElfKind kind);
    std::optional<ElfError> CheckSections();
    std::optional<ElfError> CheckSymbols() const;

    FileBytes file_;
    Elf32_Ehdr header_;
    std::vector<Elf32_Shdr> sections_;
    int symtabIndex_ = -1;
    int strtabIndex_ = -1;
    int textIndex_ = 0;
    std::uint32_t symbolCount_ = 0;
};

}  // namespace tarnwick

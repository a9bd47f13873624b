#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tarnwick {

// The ELF32 records as the linker writes them (little-endian). Every field is kept,
// also those the conversion does not use.
struct Elf32_Ehdr {
    std::array<std::uint8_t, 16> e_ident{};
    std::uint16_t e_type = 0;
    std::uint16_t e_machine = 0;
    std::uint32_t e_version = 0;
    std::uint32_t e_entry = 0;
    std::uint32_t e_phoff = 0;
    std::uint32_t e_shoff = 0;
    std::uint32_t e_flags = 0;
    std::uint16_t e_ehsize = 0;
    std::uint16_t e_phentsize = 0;
    std::uint16_t e_phnum = 0;
    std::uint16_t e_shentsize = 0;
    std::uint16_t e_shnum = 0;
    std::uint16_t e_shstrndx = 0;

    static constexpr std::size_t kSize = 52;
    static Elf32_Ehdr Parse(const std::uint8_t* bytes);
};

struct Elf32_Shdr {
    std::uint32_t sh_name = 0;
    std::uint32_t sh_type = 0;
    std::uint32_t sh_flags = 0;
    std::uint32_t sh_addr = 0;
    std::uint32_t sh_offset = 0;
    std::uint32_t sh_size = 0;
    std::uint32_t sh_link = 0;
    std::uint32_t sh_info = 0;
    std::uint32_t sh_addralign = 0;
    std::uint32_t sh_entsize = 0;

    static constexpr std::size_t kSize = 40;
    static Elf32_Shdr Parse(const std::uint8_t* bytes);
};

struct Elf32_Sym {
    std::uint32_t st_name = 0;
    std::uint32_t st_value = 0;
    std::uint32_t st_size = 0;
    std::uint8_t st_info = 0;
    std::uint8_t st_other = 0;
    std::uint16_t st_shndx = 0;

    static constexpr std::size_t kSize = 16;
    static Elf32_Sym Parse(const std::uint8_t* bytes);

    unsigned Type() const { return st_info & 0x0F; }
    unsigned Binding() const { return st_info >> 4; }
};

// One relocation the linker kept (--emit-relocs), from a SHT_REL or SHT_RELA section.
// In a linked file r_offset is the address of the place; the addend of SHT_REL lies in
// the place itself, where the linker has since written the final value over it.
struct Elf32_Rel {
    std::uint32_t r_offset = 0;
    std::uint32_t r_info = 0;

    static constexpr std::size_t kSize = 8;             // SHT_REL
    static constexpr std::size_t kSizeWithAddend = 12;  // SHT_RELA: r_addend follows
    static Elf32_Rel Parse(const std::uint8_t* bytes);

    unsigned Type() const { return r_info & 0xFF; }
    std::uint32_t SymbolIndex() const { return r_info >> 8; }
};

inline constexpr std::uint32_t SHT_PROGBITS = 1;
inline constexpr std::uint32_t SHT_SYMTAB = 2;
inline constexpr std::uint32_t SHT_STRTAB = 3;
inline constexpr std::uint32_t SHT_RELA = 4;
inline constexpr std::uint32_t SHT_NOBITS = 8;
inline constexpr std::uint32_t SHT_REL = 9;
inline constexpr std::uint16_t SHN_UNDEF = 0;
inline constexpr std::uint16_t SHN_ABS = 0xFFF1;
inline constexpr std::uint32_t SHF_WRITE = 1;
inline constexpr std::uint32_t SHF_ALLOC = 2;
inline constexpr std::uint32_t SHF_EXECINSTR = 4;
inline constexpr unsigned STT_NOTYPE = 0;
inline constexpr unsigned STT_OBJECT = 1;
inline constexpr unsigned STT_FUNC = 2;
inline constexpr unsigned STT_SECTION = 3;
inline constexpr unsigned STB_LOCAL = 0;
inline constexpr unsigned STB_GLOBAL = 1;
inline constexpr unsigned STB_WEAK = 2;

}  // namespace tarnwick

/*
 * Decodes ELF32 records from raw little-endian bytes, field by field at fixed offsets, so the
 * result depends neither on the host's byte order nor on the pointer's alignment or the structs'
 * padding. No Parse checks a length: the caller must have kSize readable bytes at the pointer.
 */
#include "csub/elf_types.h"

#include <algorithm>

namespace tarnwick {
namespace {
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a promoted int, 0x80 << 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}  // namespace

Elf32_Ehdr Elf32_Ehdr::Parse(const std::uint8_t* b) {
    Elf32_Ehdr h;
    std::copy(b, b + 16, h.e_ident.begin());
    h.e_type = U16(b + 16);
    h.e_machine = U16(b + 18);
    h.e_version = U32(b + 20);
    h.e_entry = U32(b + 24);
    h.e_phoff = U32(b + 28);
    h.e_shoff = U32(b + 32);
    h.e_flags = U32(b + 36);
    h.e_ehsize = U16(b + 40);
    h.e_phentsize = U16(b + 42);
    h.e_phnum = U16(b + 44);
    h.e_shentsize = U16(b + 46);
    h.e_shnum = U16(b + 48);
    h.e_shstrndx = U16(b + 50);
    return h;
}

Elf32_Shdr Elf32_Shdr::Parse(const std::uint8_t* b) {
    Elf32_Shdr s;
    s.sh_name = U32(b);
    s.sh_type = U32(b + 4);
    s.sh_flags = U32(b + 8);
    s.sh_addr = U32(b + 12);
    s.sh_offset = U32(b + 16);
    s.sh_size = U32(b + 20);
    s.sh_link = U32(b + 24);
    s.sh_info = U32(b + 28);
    s.sh_addralign = U32(b + 32);
    s.sh_entsize = U32(b + 36);
    return s;
}

Elf32_Sym Elf32_Sym::Parse(const std::uint8_t* b) {
    Elf32_Sym s;
    s.st_name = U32(b);
    s.st_value = U32(b + 4);
    s.st_size = U32(b + 8);
    s.st_info = b[12];
    s.st_other = b[13];
    s.st_shndx = U16(b + 14);
    return s;
}

// Reads the 8 bytes that SHT_REL and SHT_RELA entries both begin with; an r_info of 0x050A then
// gives SymbolIndex 5 and Type 10.
Elf32_Rel Elf32_Rel::Parse(const std::uint8_t* b) {
    Elf32_Rel r;
    r.r_offset = U32(b);
    r.r_info = U32(b + 4);
    return r;
}

}  // namespace tarnwick

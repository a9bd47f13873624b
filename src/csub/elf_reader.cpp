// Reading the header, the section headers and the symbol table of the ELF file.
#include <stdexcept>

#include "common/paths.h"
#include "csub/elf_to_csub.h"
#include "csub/elf_text.h"

namespace tarnwick {

// A stream that is still open refuses a second open, so an earlier file is closed first.
bool CElfToCsub::OpenElf() {
    if (m_ElfFile.is_open()) m_ElfFile.close();
    m_ElfFile.clear();
    m_ElfFile.open(PathFromUtf8(m_ElfPath), std::ios::in | std::ios::binary);
    return m_ElfFile.is_open();
}

// Moves the read position of the shared stream, so a caller must seek again before its next
// sequential read.
std::string CElfToCsub::ReadName(std::uint64_t position) {
    return ReadZeroTerminated(m_ElfFile, position, kMaxNameLength);
}

// Returns -1 when the file cannot be opened, 1 for a short or malformed table, and 0 otherwise; a
// file without the ELF magic also gives 0, after its message. A bad section-name index throws
// instead.
int CElfToCsub::ReadElf(int mode) {
    m_Mode = mode;
    ErrorReporter& errors = m_Services.errors;
    if (!OpenElf()) {
        errors.ShowError("File Could Not Be Opened, Re-Load another File!!");
        return -1;
    }
    m_ElfFile.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(m_ElfFile.tellg());
    m_ElfFile.seekg(0);

    auto fail = [&](const char* message, int result) {
        if (message) errors.ShowError(message);
        m_ElfFile.close();
        return result;
    };

    std::uint8_t header[Elf32_Ehdr::kSize];
    if (!m_ElfFile.read(reinterpret_cast<char*>(header), sizeof header))
        return fail("Header File read bytes Incorrect", 1);
    m_Ehdr = Elf32_Ehdr::Parse(header);
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return fail("NOT a ELF File, Re-Load another File!!", 0);
    if (m_Ehdr.e_shentsize != Elf32_Shdr::kSize)
        return fail("Section Header Size Incorrect, should be 40 bytes", 1);

    // All headers are loaded before any name is looked up, because ReadName moves the stream away
    // from the table.
    m_Shdrs.assign(m_Ehdr.e_shnum, Elf32_Shdr{});
    m_ElfFile.seekg(m_Ehdr.e_shoff);
    for (auto& shdr : m_Shdrs) {
        std::uint8_t bytes[Elf32_Shdr::kSize];
        if (!m_ElfFile.read(reinterpret_cast<char*>(bytes), sizeof bytes))
            return fail("Section Header bytes read incorrect", 1);
        shdr = Elf32_Shdr::Parse(bytes);
    }

    // Checked before the reference below is formed; an empty table fails here too, whatever the
    // index.
    if (m_Ehdr.e_shstrndx >= m_Shdrs.size())
        throw std::invalid_argument("Invalid argument: the section-name index of the ELF file "
                                    "lies outside its section header table");
    const Elf32_Shdr& names = m_Shdrs[m_Ehdr.e_shstrndx];

    m_StrtabIndex = -1;
    for (std::size_t i = 0; i < m_Shdrs.size(); ++i) {
        const Elf32_Shdr& s = m_Shdrs[i];
        if (s.sh_type == SHT_STRTAB) {
            // The sum is widened to 64 bits so that two large offsets cannot wrap. The
            // seven-character prefix keeps out ".shstrtab", which differs at its third character;
            // a later match replaces an earlier one.
            const std::string name = ReadName(std::uint64_t{names.sh_offset} + s.sh_name);
            if (name.compare(0, 7, ".strtab") == 0) m_StrtabIndex = static_cast<std::int32_t>(i);
        }
        // The flags must match exactly, so a section that is also writable does not qualify.
        if (s.sh_type == SHT_PROGBITS && s.sh_flags == (SHF_ALLOC | SHF_EXECINSTR))
            m_TextIndex = static_cast<std::int32_t>(i);
        if (s.sh_type == SHT_SYMTAB) {
            if (s.sh_entsize != Elf32_Sym::kSize) return fail("Symbol Table bytes read incorrect", 1);
            // The count comes from the file: allocate no more entries than the file can hold,
            // so that a damaged header gives the short-read message instead of exhausting memory.
            const std::uint32_t claimed = s.sh_size / s.sh_entsize;
            // With 1000 bytes in the file and the table at 900, 100 / 16 gives 6 whole entries. A
            // table starting at or past the end gives 0, where the unsigned subtraction would
            // wrap.
            const std::uint64_t present =
                fileSize > s.sh_offset ? (fileSize - s.sh_offset) / Elf32_Sym::kSize : 0;
            m_SymCount = claimed <= present ? claimed : static_cast<std::uint32_t>(present);
            m_Syms.assign(m_SymCount, Elf32_Sym{});
            // A name read that ran into the end leaves failure flags, which would make the seek
            // fail.
            m_ElfFile.clear();
            m_ElfFile.seekg(s.sh_offset);
            for (auto& sym : m_Syms) {
                std::uint8_t bytes[Elf32_Sym::kSize];
                if (!m_ElfFile.read(reinterpret_cast<char*>(bytes), sizeof bytes))
                    return fail("Symbol Table bytes read incorrect", 1);
                sym = Elf32_Sym::Parse(bytes);
            }
            // A claim of 10 entries where 6 fit is reported here, once those 6 are read.
            if (claimed != m_SymCount) return fail("Symbol Table bytes read incorrect", 1);
        }
    }
    m_ElfFile.close();
    return 0;
}

}  // namespace tarnwick

/*
 * Lays out a small ELF32 file byte by byte. AddWords collects the code, tests set the public
 * fields, and Build turns both into section contents, then the section header table, then the file
 * header, which is filled in last because it needs the table's offset. The helpers write
 * little-endian whatever dataEncoding says. Build changes nothing in the builder, so it can be
 * called again.
 */
#include "elf_builder.h"

namespace tarnwick::test {
namespace {

// Overwrites in place, so the buffer must already be long enough.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void Push32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Returns where the string starts in the table. The table must already hold its leading zero byte,
// so that offset 0 stays the empty name.
std::uint32_t AddString(std::vector<std::uint8_t>& table, const std::string& s) {
    const auto at = static_cast<std::uint32_t>(table.size());
    table.insert(table.end(), s.begin(), s.end());
    table.push_back(0);
    return at;
}

}  // namespace

std::uint32_t ElfBuilder::AddWords(const std::vector<std::uint32_t>& words) {
    // The byte offset doubles as the address, because Build leaves the section's address at 0.
    const auto at = static_cast<std::uint32_t>(code.size());
    for (std::uint32_t w : words) Push32(code, w);
    return at;
}

std::vector<std::uint8_t> ElfBuilder::Build() const {
    struct Section {
        std::string name;
        std::uint32_t type, flags, entsize, link;
        std::vector<std::uint8_t> data;
        // Negative means that the header gives the real size of data.
        std::int64_t sizeOverride;
    };
    std::vector<Section> sections;
    sections.push_back({"", 0, 0, 0, 0, {}, -1});
    sections.push_back({".text", 1, codeFlags, 0, 0, code, -1});
    for (const ExtraSection& e : extra) sections.push_back({e.name, e.type, e.flags, 0, 0, e.contents, -1});
    // These indices must match the order of the push_back calls below. With one extra section they
    // are 3, 4 and 5, and the file has 6 sections.
    const std::uint32_t symtabIndex = static_cast<std::uint32_t>(sections.size());
    const std::uint32_t strtabIndex = symtabIndex + 1;
    const std::uint32_t shstrtabIndex = symtabIndex + 2;

    std::vector<std::uint8_t> strtab{0};
    std::vector<std::uint8_t> symtab(16, 0);  // entry 0 is the null symbol
    for (const TestSymbol& s : symbols) {
        std::vector<std::uint8_t> e(16, 0);
        const std::uint32_t name = AddString(strtab, s.name);
        // The name is stored even when nameOffset replaces its offset, so the other symbols keep
        // their places in the table.
        Put32(e, 0, s.nameOffset >= 0 ? static_cast<std::uint32_t>(s.nameOffset) : name);
        Put32(e, 4, s.value);
        Put32(e, 8, s.size);
        // A global function gives (1 << 4) | 2 = 0x12.
        e[12] = static_cast<std::uint8_t>((s.binding << 4) | (s.type & 0xF));
        Put16(e, 14, s.section < 0 ? kTextIndex : s.section);
        symtab.insert(symtab.end(), e.begin(), e.end());
    }
    sections.push_back({".symtab", 2, 0, symEntsize, strtabIndex, symtab, symtabSizeOverride});
    sections.push_back({strtabName, 3, 0, 0, 0, strtab, -1});
    // Still empty, because the table has to contain its own name too. It is filled below, before
    // the file offsets are taken.
    sections.push_back({".shstrtab", 3, 0, 0, 0, {}, -1});

    std::vector<std::uint8_t> shstrtab{0};
    std::vector<std::uint32_t> nameOffsets;
    for (const Section& s : sections) nameOffsets.push_back(s.name.empty() ? 0 : AddString(shstrtab, s.name));
    sections[shstrtabIndex].data = shstrtab;

    std::vector<std::uint8_t> file(52, 0);
    std::vector<std::uint32_t> offsets;
    for (const Section& s : sections) {
        while (file.size() % 4) file.push_back(0);
        // Taken after the padding, so it is where the data really starts.
        offsets.push_back(static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), s.data.begin(), s.data.end());
    }
    while (file.size() % 4) file.push_back(0);
    const auto shoff = static_cast<std::uint32_t>(file.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        std::vector<std::uint8_t> h(40, 0);
        Put32(h, 0, nameOffsets[i]);
        Put32(h, 4, s.type);
        Put32(h, 8, s.flags);
        Put32(h, 16, offsets[i]);
        Put32(h, 20,
              s.sizeOverride >= 0 ? static_cast<std::uint32_t>(s.sizeOverride)
                                  : static_cast<std::uint32_t>(s.data.size()));
        Put32(h, 24, s.link);
        Put32(h, 36, s.entsize);
        // Patches come last and so win over the computed values. They match the section's name in
        // the builder, even if the Name field itself is patched.
        for (const SectionPatch& p : patches) {
            if (p.section != s.name) continue;
            Put32(h, p.field == SectionPatch::Name ? 0 : p.field == SectionPatch::Offset ? 16 : 20, p.value);
        }
        file.insert(file.end(), h.begin(), h.begin() + (shentsize < 40 ? shentsize : 40));
        for (int pad = 40; pad < shentsize; ++pad) file.push_back(0);
    }
    // With 40-byte headers this removes half of the last one, while the section count in the file
    // header still includes it.
    if (truncateSectionHeaders) file.resize(file.size() - 20);

    const std::uint8_t ident[16] = {0x7F, 'E', 'L', 'F', elfClass, dataEncoding, 1};
    std::copy(ident, ident + 16, file.begin());
    Put16(file, 16, fileType);
    Put16(file, 18, machine);
    Put32(file, 20, 1);
    Put32(file, 32, shoff);
    Put16(file, 40, 52);
    Put16(file, 46, shentsize);
    Put16(file, 48, static_cast<std::uint32_t>(sections.size()));
    Put16(file, 50, shstrndxOverride >= 0 ? static_cast<std::uint32_t>(shstrndxOverride) : shstrtabIndex);
    return file;
}

}  // namespace tarnwick::test

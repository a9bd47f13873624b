#pragma once
// Builds small ELF32 files in memory for the reader and writer tests: a code section,
// a symbol table, its string table and the section-name table, with knobs to break
// each of them the way a damaged or unusual file would.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

struct TestSymbol {
    std::string name;
    std::uint32_t value = 0;  // address; odd for Thumb code
    std::uint32_t size = 0;
    unsigned type = 2;             // STT_FUNC
    unsigned binding = 1;          // STB_GLOBAL
    int section = -1;              // -1: the code section
    std::int64_t nameOffset = -1;  // >= 0: st_name as given instead of the name's place
};

struct ExtraSection {
    std::string name;
    std::uint32_t type = 1;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> contents;
};

// A section header field set after the layout, for the section of that name.
struct SectionPatch {
    std::string section;
    enum Field { Name, Offset, Size } field;
    std::uint32_t value;
};

class ElfBuilder {
public:
    std::vector<std::uint8_t> code;  // contents of .text
    std::vector<TestSymbol> symbols;
    std::vector<ExtraSection> extra;  // placed after .text in the section table
    std::uint32_t codeFlags = 6;
    std::uint16_t shentsize = 40;
    std::uint32_t symEntsize = 16;
    std::string strtabName = ".strtab";
    int shstrndxOverride = -1;
    std::int64_t symtabSizeOverride = -1;
    bool truncateSectionHeaders = false;
    // Header fields, as a toolchain for another machine or a damaged file sets them.
    std::uint8_t elfClass = 1;      // ELFCLASS32
    std::uint8_t dataEncoding = 1;  // little-endian
    std::uint16_t machine = 40;     // EM_ARM
    std::uint16_t fileType = 2;     // ET_EXEC
    std::vector<SectionPatch> patches;

    // Appends words (little-endian) to the code and returns the address of the first.
    std::uint32_t AddWords(const std::vector<std::uint32_t>& words);
    std::vector<std::uint8_t> Build() const;
    // Section index of .text in the built file.
    static constexpr int kTextIndex = 1;
};

}  // namespace tarnwick::test

/*
 * Each function here loads the object file anew and walks its symbol table, one for the names
 * defined, the other to see whether functions share a section.
 */
#include "csub/source_symbols.h"

#include <map>

#include "csub/elf_image.h"

namespace tarnwick {

std::optional<SymbolNames> SymbolsDefinedIn(const std::string& objectPathUtf8) {
    const ElfExpected<ElfImage> object = ElfImage::Load(objectPathUtf8, ReadingFileLoader(), ElfKind::Object);
    if (!object) return std::nullopt;
    SymbolNames names;
    for (std::uint32_t i = 0; i < object->SymbolCount(); ++i) {
        const Elf32_Sym s = object->Symbol(i);
        const bool defined = s.st_shndx != SHN_UNDEF && s.st_shndx < object->SectionCount();
        // Untyped symbols need a size, which leaves out bare labels.
        if (defined && (s.Type() == STT_FUNC || s.Type() == STT_OBJECT || (s.Type() == STT_NOTYPE && s.st_size > 0)))
            names.emplace(object->SymbolName(s));
    }
    return names;
}

bool FunctionsInSectionsOfTheirOwn(const std::string& objectPathUtf8) {
    const ElfExpected<ElfImage> object = ElfImage::Load(objectPathUtf8, ReadingFileLoader(), ElfKind::Object);
    if (!object) return false;
    std::map<std::uint32_t, std::uint32_t> entryOf;  // section: the address of its function
    for (std::uint32_t i = 0; i < object->SymbolCount(); ++i) {
        const Elf32_Sym s = object->Symbol(i);
        if (s.Type() != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_shndx >= object->SectionCount()) continue;
        // Bit 0 marks Thumb code and is no part of the address. Two names for one address, such as
        // an alias, do not count as two functions.
        const auto [it, first] = entryOf.emplace(s.st_shndx, s.st_value & ~1u);
        if (!first && it->second != (s.st_value & ~1u)) return false;
    }
    return true;
}

}  // namespace tarnwick

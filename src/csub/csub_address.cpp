#include "csub/csub_address.h"

#include <filesystem>

#include "common/paths.h"
#include "csub/csub_file_name.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Where an address lies in a CSUB whose first word is at `base`.
struct CsubPlace {
    std::uint32_t offset = 0;        // bytes from the CSUB's first word
    std::string function;            // "" before the first function mark
    std::uint32_t functionWord = 0;  // index in the block's words of the function's first word
    std::uint32_t functionEnd = 0;   // index of the first word after it
};

std::optional<CsubPlace> PlaceInCsub(const CsubBlock& block, std::uint32_t base, std::uint32_t address) {
    const std::uint64_t size = std::uint64_t{block.words.size()} * 4;
    if (address < base || address - base >= size) return std::nullopt;
    CsubPlace place;
    place.offset = address - base;
    const std::uint32_t word = place.offset / 4;
    place.functionEnd = static_cast<std::uint32_t>(block.words.size());
    for (const CsubFunctionMark& mark : block.functions) {
        if (mark.wordIndex <= word) {
            place.function = mark.name;
            place.functionWord = mark.wordIndex;
        } else if (mark.wordIndex < place.functionEnd && !place.function.empty()) {
            place.functionEnd = mark.wordIndex;
            break;
        }
    }
    // A JOIN block is its function, named after it, from the word after the entry offset:
    // only what was linked in with it carries marks. Its entry offset is 0.
    if (place.function.empty() && word >= 1 && block.words[0] == 0) {
        place.function = block.name;
        place.functionWord = 1;
        if (!block.functions.empty()) place.functionEnd = block.functions.front().wordIndex;
    }
    return place;
}

// The linked address of a function's first word, from the ELF file's symbols.
std::optional<std::uint32_t> FunctionAddress(const ElfImage& image, const std::string& name) {
    for (std::uint32_t i = 0; i < image.SymbolCount(); ++i) {
        const Elf32_Sym sym = image.Symbol(i);
        if (sym.Type() == STT_FUNC && image.SymbolName(sym) == name) return sym.st_value & ~1u;
    }
    return std::nullopt;
}

// A halfword of a 32-bit Thumb BL or B.W (11110 first, 11x1x second): its target is where
// the link put what it calls.
bool BranchHalf(std::uint32_t half) {
    return (half & 0xF800) == 0xF000 || (half & 0xD000) == 0x9000 || (half & 0xD000) == 0xD000;
}

// Two words that differ only in halfwords that are branch halves in both: a JOIN block
// linked on its own with what its function calls, against the ELF file of the whole
// source, holds the same function with other branch targets.
bool SameButBranchTargets(std::uint32_t a, std::uint32_t b) {
    for (const int shift : {0, 16}) {
        const std::uint32_t ha = (a >> shift) & 0xFFFF, hb = (b >> shift) & 0xFFFF;
        if (ha != hb && !(BranchHalf(ha) && BranchHalf(hb))) return false;
    }
    return true;
}

// True when the ELF file holds the function's words as the CSUB has them: otherwise it
// is not the file the CSUB was made from (built again since), and its lines would lie.
bool SameCode(const ElfImage& image, const CsubBlock& block, const CsubPlace& place, std::uint32_t linked) {
    const int text = image.CodeSectionIndex();
    if (text <= 0) return false;
    const Elf32_Shdr& sh = image.Section(static_cast<std::size_t>(text));
    const auto bytes = image.SectionBytes(static_cast<std::size_t>(text));
    for (std::uint32_t w = place.functionWord; w < place.functionEnd; ++w) {
        const std::uint64_t at = std::uint64_t{linked} + 4 * (w - place.functionWord);
        if (at < sh.sh_addr || at + 4 > std::uint64_t{sh.sh_addr} + bytes.size()) return false;
        const std::size_t i = static_cast<std::size_t>(at - sh.sh_addr);
        const std::uint32_t word =
            bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | std::uint32_t{bytes[i + 3]} << 24;
        if (word != block.words[w] && !SameButBranchTargets(word, block.words[w])) return false;
    }
    return true;
}

void LookInElf(const CsubBlock& block, const CsubPlace& place, const std::string& elfPath,
               const SourceLineFinder& lines, CsubAddress& found) {
    std::error_code ec;
    if (!fs::is_regular_file(PathFromUtf8(elfPath), ec)) {
        found.elfNote = "no " + FilePart(elfPath) + " beside the CSUB's .bas file";
        return;
    }
    const ElfExpected<ElfImage> image = ElfImage::Load(elfPath);
    if (!image) {
        found.elfWarning = FilePart(elfPath) + ": " + image.Error().message;
        return;
    }
    const std::optional<std::uint32_t> start = FunctionAddress(*image, place.function);
    if (!start || !SameCode(*image, block, place, *start)) {
        found.elfWarning = FilePart(elfPath) + " does not hold " + place.function + " as CSUB " + block.name +
                           " has it (built again since?): no section or source line";
        return;
    }
    const std::uint32_t linked = *start + found.inFunction;
    found.linked = linked;
    for (std::size_t i = 0; i < image->SectionCount(); ++i) {
        const Elf32_Shdr& sh = image->Section(i);
        if (!(sh.sh_flags & SHF_ALLOC) || linked < sh.sh_addr || linked - sh.sh_addr >= sh.sh_size) continue;
        found.sections.push_back({std::string(image->SectionName(i)), linked - sh.sh_addr});
    }
    if (lines) lines(*image, elfPath, linked, found);
}

}  // namespace

CsubAddress LocateInCsub(const CsubBlock& block, std::uint32_t base, std::uint32_t address, const std::string& elfPath,
                         const SourceLineFinder& lines) {
    CsubAddress found;
    found.thumbBit = address % 2 != 0;
    found.address = address & ~1u;
    const std::optional<CsubPlace> place = PlaceInCsub(block, base, found.address);
    if (!place) return found;
    found.inside = true;
    found.offset = place->offset;
    if (place->offset < 4 || place->function.empty()) return found;
    found.function = place->function;
    found.inFunction = place->offset - 4 * place->functionWord;
    if (!elfPath.empty()) LookInElf(block, *place, elfPath, lines, found);
    return found;
}

std::string ElfBesideCsub(const std::string& basPath) {
    const auto stem = CsubFileStem(FilePart(basPath), SuffixCase::AnyCase);
    return stem ? FolderPart(basPath) + *stem + ".elf" : std::string();
}

}  // namespace tarnwick

#include "cli/csub_address.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "cli/cli_support.h"
#include "cli/saved_settings.h"
#include "cli/toolchain_locator.h"
#include "common/hex.h"
#include "common/paths.h"
#include "csub/csub_file_name.h"
#include "csub/elf_image.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace tarnwick::cli {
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

std::string ToolchainFolder(const std::string& given) {
    if (!given.empty()) return given.back() == kPathSep || given.back() == '/' ? given : given + kPathSep;
    SettingsRecord saved;
    if (!ReportedSavedSettingsProblem()) {
        LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());
        if (!saved.compilerFolder.empty()) return saved.compilerFolder;
    }
    return DefaultToolchainFolder();
}

// The source line, from arm-none-eabi-addr2line of the toolchain, when the ELF file has
// line information.
void FindSourceLine(const ElfImage& image, const std::string& elfPath, std::uint32_t linked,
                    const std::string& toolchainGiven, CsubAddress& found) {
    if (!image.FindSection(".debug_line")) {
        found.sourceNotes.push_back(FilePart(elfPath) +
                                    " has no line information (add -g to the compiler options and build again)");
        return;
    }
#ifdef _WIN32
    const std::string program = "arm-none-eabi-addr2line.exe";
#else
    const std::string program = "arm-none-eabi-addr2line";
#endif
    const std::string folder = ToolchainFolder(toolchainGiven);
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(PathFromUtf8(folder + program), ec)) {
        found.sourceNotes.push_back(program + " is not " + (folder.empty() ? std::string("on PATH") : "in " + folder) +
                                    " (give the toolchain with --toolchain)");
        return;
    }
    std::string out, err;
    const ProgramRun run = platform::MakeProgramRunner()->RunCollected(
        {folder + program, "-e", elfPath, "-f", "-i", "-p", HexAddress(linked)}, platform::CurrentFolder(), out, err);
    if (!run.started) {
        found.sourceNotes.push_back(program + " cannot start: " + run.error);
        return;
    }
    found.source = out + err;
    // Line information of the libraries linked in does not cover the user's own code.
    if (out.find("??:") != std::string::npos)
        found.sourceNotes.push_back("for this address: add -g to the compiler options and build again");
}

void LookInElf(const CsubBlock& block, const CsubPlace& place, const std::string& elfPath,
               const std::string& toolchainGiven, CsubAddress& found) {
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
    FindSourceLine(*image, elfPath, linked, toolchainGiven, found);
}

}  // namespace

// What the user copies from the board: hexadecimal digits as the fault line prints them
// (1000A2C4), or with 0x or &H in front, or the "PC=" of the fault line itself.
std::uint32_t ParseHexAddress(const std::string& text, const std::string& what) {
    std::string digits = text;
    for (const char* prefix : {"PC=", "pc=", "0x", "0X", "&H", "&h"})
        if (digits.rfind(prefix, 0) == 0) digits.erase(0, std::char_traits<char>::length(prefix));
    const bool hex = !digits.empty() && digits.size() <= 8 &&
                     digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex)
        throw UsageError{what + "\"" + text +
                         "\" is not an address: give up to 8 hexadecimal digits, as the board "
                         "prints them (1000A2C4, 0x1000A2C4 or &H1000A2C4)"};
    return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

CsubAddress LocateInCsub(const CsubBlock& block, std::uint32_t base, std::uint32_t address, const std::string& elfPath,
                         const std::string& toolchainGiven) {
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
    if (!elfPath.empty()) LookInElf(block, *place, elfPath, toolchainGiven, found);
    return found;
}

void AddBaseOption(CLI::App* cmd, std::string& base, CLI::Option* partner) {
    CLI::Option* option = cmd->add_option(
        "--base", base,
        "Where the CSUB's first word is on the board (PRINT HEX$(PEEK(CFUNADDR name))): a fault line's PC and LR "
        "are then placed in it (send and watch ask a PicoMite themselves when it is not given)");
    option->type_name("ADDR");
    if (partner) option->needs(partner);
}

std::string ElfBesideCsub(const std::string& basPath) {
    const auto stem = CsubFileStem(FilePart(basPath), SuffixCase::AnyCase);
    return stem ? FolderPart(basPath) + *stem + ".elf" : std::string();
}

}  // namespace tarnwick::cli

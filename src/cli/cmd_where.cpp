// tarnwick where ADDRESS [--base ADDR] FILE.bas|SOURCE.c [--name NAME] [--board B]
// [--toolchain DIR]: the function and offset of an address inside a CSUB, such as the PC of
// a PicoMite's "*** FAULT PC=xxxxxxxx LR=... SP=..." line (the board prints it and
// resets), and with the ELF file the CSUB was made from, the section and the source line.
// The CSUB's address on the board is what BASIC's PEEK(CFUNADDR name) gives: the address
// of its first word, the one that holds the entry offset.
#include <CLI/CLI.hpp>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/board_choice.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/saved_settings.h"
#include "cli/toolchain_locator.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "csub/bas_blocks.h"
#include "csub/csub_file_name.h"
#include "csub/elf_image.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

struct WhereOptions {
    std::string address, base, file, name, board, toolchain;
    bool json = false;
};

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

bool SameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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
        if (word != block.words[w]) return false;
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

// The source line, from arm-none-eabi-addr2line of the toolchain (started directly),
// when the ELF file has line information: its answer ("add at /home/me/add.c:5"), or in
// `problem` why there is none.
struct SourceLine {
    std::string answer;
    std::string problem;
};

SourceLine FindSourceLine(const ElfImage& image, const std::string& elfPath, std::uint32_t linked,
                          const std::string& toolchainGiven) {
    if (!image.FindSection(".debug_line"))
        return {"", "no source line: " + FilePart(elfPath) +
                        " has no line information (add -g to the compiler options and build again)"};
#ifdef _WIN32
    const std::string program = "arm-none-eabi-addr2line.exe";
#else
    const std::string program = "arm-none-eabi-addr2line";
#endif
    const std::string folder = ToolchainFolder(toolchainGiven);
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(PathFromUtf8(folder + program), ec))
        return {"", "no source line: " + program + " is not " +
                        (folder.empty() ? std::string("on PATH") : "in " + folder) +
                        " (give the toolchain with --toolchain)"};
    std::string out, err;
    const ProgramRun run = platform::MakeProgramRunner()->RunCollected(
        {folder + program, "-e", elfPath, "-f", "-i", "-p", HexAddress(linked)}, platform::CurrentFolder(), out, err);
    if (!run.started) return {"", "no source line: " + program + " cannot start: " + run.error};
    SourceLine line{out + err, ""};
    // Line information of the libraries linked in does not cover the user's own code.
    if (out.find("??:") != std::string::npos)
        line.problem = "no source line for this address: add -g to the compiler options and build again";
    return line;
}

// What where found, for the text and for --json.
struct WhereFound {
    std::uint32_t address = 0, base = 0;
    std::string csub;
    CsubPlace place;
    std::optional<std::string> elf;  // the ELF file that matched the CSUB
    struct Section {
        std::string name;
        std::uint32_t offset;
    };
    std::vector<Section> sections;
    std::uint32_t linked = 0;
    SourceLine source;
    std::vector<std::string> notes;  // why the ELF file told nothing (text mode prints them as they come)
};

std::string OrNull(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

// "FILE:LINE" of addr2line's first line ("add at /home/me/add.c:5 (discriminator 1)"),
// as file and line; nullopt parts where it says "??".
void SplitLocation(const std::string& answer, std::optional<std::string>& file, std::optional<int>& line) {
    std::string first = answer.substr(0, answer.find('\n'));
    const std::size_t at = first.find(" at ");
    if (at != std::string::npos) first.erase(0, at + 4);
    const std::size_t colon = first.rfind(':');
    if (colon == std::string::npos) return;
    const std::string path = first.substr(0, colon),
                      number = first.substr(colon + 1, first.find(' ', colon) - colon - 1);
    if (path != "??") file = path;
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) line = std::stoi(number);
}

void PrintJson(const WhereFound& f) {
    const bool inFunction = f.place.offset >= 4 && !f.place.function.empty();
    const std::uint32_t functionOffset = f.place.offset - 4 * f.place.functionWord;
    std::optional<std::string> file;
    std::optional<int> line;
    if (!f.source.answer.empty() && f.source.problem.empty()) SplitLocation(f.source.answer, file, line);
    std::cout << "{\"address\": " << JsonString(HexAddress(f.address)) << ", \"csub\": " << JsonString(f.csub)
              << ", \"base\": " << JsonString(HexAddress(f.base)) << ", \"offset\": " << f.place.offset
              << ", \"function\": " << (inFunction ? JsonString(f.place.function) : "null")
              << ", \"functionOffset\": " << (inFunction ? std::to_string(functionOffset) : "null")
              << ", \"elf\": " << OrNull(f.elf)
              << ", \"linked\": " << (f.elf ? JsonString(HexAddress(f.linked)) : "null") << ", \"sections\": [";
    const char* separator = "";
    for (const auto& section : f.sections) {
        std::cout << separator << "{\"name\": " << JsonString(section.name) << ", \"offset\": " << section.offset
                  << "}";
        separator = ", ";
    }
    std::cout << "], \"file\": " << OrNull(file) << ", \"line\": " << (line ? std::to_string(*line) : "null")
              << ", \"notes\": [";
    separator = "";
    for (const std::string& note : f.notes) {
        std::cout << separator << JsonString(note);
        separator = ", ";
    }
    std::cout << "]}\n";
}

int Where(const WhereOptions& o) {
    std::uint32_t address = ParseHexAddress(o.address, "");
    const Board* board = ChosenBoard(o.board);
    if (!board) return kExitError;
    const bool baseGiven = !o.base.empty();
    const std::uint32_t givenBase = baseGiven ? ParseHexAddress(o.base, "--base: ") : 0;

    // The .bas file and the ELF file beside it.
    std::string basPath = o.file, elfPath;
    std::error_code ec;
    if (IsBuildSource(o.file)) {
        if (!fs::is_regular_file(PathFromUtf8(o.file), ec)) throw UsageError{"no such source file: " + o.file};
        basPath = CsubFileBeside(o.file);
        elfPath = FolderPart(o.file) + BaseName(o.file) + ".elf";
        if (!fs::is_regular_file(PathFromUtf8(basPath), ec)) {
            std::cerr << "tarnwick: no " << FilePart(basPath) << " beside " << FilePart(o.file)
                      << ": build it first (tarnwick merge " << FilePart(o.file) << ")\n";
            return kExitError;
        }
        const auto sourceTime = fs::last_write_time(PathFromUtf8(o.file), ec);
        const auto basTime = fs::last_write_time(PathFromUtf8(basPath), ec);
        if (!ec && basTime < sourceTime)
            std::cerr << "warning: " << FilePart(o.file) << " is newer than " << FilePart(basPath)
                      << ": the board runs what was built, which may not be this source\n";
    } else {
        const std::string file = FilePart(o.file);
        if (file.size() < 4 || !SameFileName(file.substr(file.size() - 4), ".bas"))
            throw UsageError{o.file + " is neither a .bas file nor a C or assembler source (.c, .s, .S)"};
        if (!fs::is_regular_file(PathFromUtf8(o.file), ec)) throw UsageError{"no such file: " + o.file};
        if (const auto stem = CsubFileStem(file, SuffixCase::AnyCase)) elfPath = FolderPart(o.file) + *stem + ".elf";
    }
    FileBytes text;
    if (ReadWholeFile(basPath, text, 64u << 20) != ReadStatus::Ok) {
        std::cerr << "tarnwick: " << basPath << " cannot be read\n";
        return kExitError;
    }
    const std::vector<CsubBlock> blocks = ParseCsubBlocks(text.View());
    if (blocks.size() > 1 && o.name.empty()) {
        std::string names;
        for (const CsubBlock& b : blocks) names += (names.empty() ? "" : ", ") + b.name;
        throw UsageError{FilePart(basPath) + " holds " + std::to_string(blocks.size()) + " CSUBs (" + names +
                         "): say with --name which one the address is in"};
    }
    const CsubBlock& block = SelectBlock(blocks, o.name);

    const std::uint32_t csubBase = baseGiven ? givenBase : board->defaultLoadAddress;
    if (!baseGiven)
        std::cerr << "note: no --base: taking " << HexAddress(csubBase) << ", where tarnwick run puts a CSUB for "
                  << board->title << "; on the board, PRINT HEX$(PEEK(CFUNADDR " << block.name
                  << ")) tells where it is\n";
    if (address % 2 != 0) {
        std::cerr << "note: " << HexAddress(address) << " is odd: a return address or function pointer with the "
                  << "Thumb bit; taking the instruction at " << HexAddress(address & ~1u) << "\n";
        address &= ~1u;
    }
    const std::optional<CsubPlace> place = PlaceInCsub(block, csubBase, address);
    if (!place) {
        std::cerr << "error: " << HexAddress(address) << " is not in CSUB " << block.name << ", which lies from "
                  << HexAddress(csubBase) << " to "
                  << HexAddress(static_cast<std::uint32_t>(csubBase + block.words.size() * 4))
                  << ": a fault outside the CSUB (in the firmware, or in another CSUB), or another --base\n";
        return kExitError;
    }
    WhereFound found{.address = address, .base = csubBase, .csub = block.name, .place = *place};
    // The text goes out as it is found; --json waits for all of it.
    const auto say = [&](const std::string& line) {
        if (!o.json) std::cout << line << "\n";
    };
    const auto note = [&](const std::string& line) {
        found.notes.push_back(line);
        say(line);
    };
    const auto warn = [&](const std::string& line) {
        found.notes.push_back(line);
        std::cerr << "warning: " << line << "\n";
    };
    const auto finish = [&] {
        if (o.json) PrintJson(found);
        return kExitOk;
    };
    if (place->offset < 4 || place->function.empty()) {
        say(HexAddress(address) + " is word " + std::to_string(place->offset / 4) + " of CSUB " + block.name +
            (place->offset < 4 ? ", the entry offset (no code)" : "") + " (" + HexAddress(csubBase) + " + " +
            HexOffset(place->offset) + ")");
        return finish();
    }
    const std::uint32_t inFunction = place->offset - 4 * place->functionWord;
    say(HexAddress(address) + " is " + place->function + " + " + HexOffset(inFunction) + " in CSUB " + block.name +
        " (" + HexAddress(csubBase) + " + " + HexOffset(place->offset) + ")");

    if (elfPath.empty()) return finish();
    if (!fs::is_regular_file(PathFromUtf8(elfPath), ec)) {
        note("no section or source line: no " + FilePart(elfPath) + " beside " + FilePart(basPath));
        return finish();
    }
    const ElfExpected<ElfImage> image = ElfImage::Load(elfPath);
    if (!image) {
        warn(FilePart(elfPath) + ": " + image.Error().message);
        return finish();
    }
    const std::optional<std::uint32_t> start = FunctionAddress(*image, place->function);
    if (!start || !SameCode(*image, block, *place, *start)) {
        warn(FilePart(elfPath) + " does not hold " + place->function + " as CSUB " + block.name +
             " has it (built again since?): no section or source line");
        return finish();
    }
    found.elf = elfPath;
    found.linked = *start + inFunction;
    for (std::size_t i = 0; i < image->SectionCount(); ++i) {
        const Elf32_Shdr& sh = image->Section(i);
        if (!(sh.sh_flags & SHF_ALLOC) || found.linked < sh.sh_addr || found.linked - sh.sh_addr >= sh.sh_size)
            continue;
        const std::string name(image->SectionName(i));
        found.sections.push_back({name, found.linked - sh.sh_addr});
        say("section " + name + " + " + HexOffset(found.linked - sh.sh_addr) + " of " + FilePart(elfPath) +
            " (linked at " + HexAddress(found.linked) + ")");
    }
    found.source = FindSourceLine(*image, elfPath, found.linked, o.toolchain);
    if (!found.source.answer.empty() && !o.json) std::cout << "source: " << found.source.answer;
    if (!found.source.problem.empty()) note(found.source.problem);
    return finish();
}

}  // namespace

void RegisterWhere(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<WhereOptions>();
    CLI::App* cmd = app.add_subcommand(
        "where", "Name the function, offset and source line of an address in a CSUB, such as a fault's PC");
    cmd->add_option("ADDRESS", o->address, "The address, in hexadecimal as the board prints it (PC=1000A2C4)")
        ->required();
    cmd->add_option("FILE", o->file,
                    "The CSUB's .bas file (its <name>.elf beside it gives section and line) or its C source")
        ->required();
    cmd->add_option("--base", o->base,
                    "Where the CSUB's first word is on the board: PRINT HEX$(PEEK(CFUNADDR name)) (default: where "
                    "tarnwick run puts it)");
    cmd->add_option("--name", o->name, "The CSUB, when the .bas file holds several");
    cmd->add_flag("--json", o->json,
                  "Print one JSON document: address, csub, base, offset, function, functionOffset, elf, linked, "
                  "sections, file, line, notes");
    cmd->add_option("--toolchain", o->toolchain,
                    "Folder holding arm-none-eabi-addr2line (default: the saved compiler-folder, else PATH)");
    AddBoardOption(cmd, o->board);
    cmd->callback([o, &exitCode] {
        try {
            exitCode = Where(*o);
        } catch (const CsubSourceError& e) {
            std::cerr << "error: " << e.what() << "\n";
            exitCode = kExitError;
        }
    });
}

}  // namespace tarnwick::cli

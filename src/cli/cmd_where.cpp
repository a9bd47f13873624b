// tarnwick where ADDRESS [--base ADDR] FILE.bas|SOURCE.c [--name NAME] [--board B]
// [--toolchain DIR] [--json]: the function and offset of an address inside a CSUB, such as the PC of
// a PicoMite's "*** FAULT PC=xxxxxxxx LR=... SP=..." line (the board prints it and
// resets), and with the ELF file the CSUB was made from, the section and the source line.
// The CSUB's address on the board is what BASIC's PEEK(CFUNADDR name) gives: the address
// of its first word, the one that holds the entry offset.
#include <CLI/CLI.hpp>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/board_choice.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/csub_address.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "common/text.h"
#include "console/sent_csubs.h"
#include "csub/bas_blocks.h"
#include "csub/csub_file_name.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

// Text options stay empty when not given, and Where reads an empty base or name as "not given".
struct WhereOptions {
    std::string address, base, file, name, board, toolchain;
    bool json = false;
};

std::string OrNull(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

// "FILE:LINE" of addr2line's first line ("add at /home/me/add.c:5 (discriminator 1)"),
// as file and line; nullopt parts where it says "??".
void SplitLocation(const std::string& answer, std::optional<std::string>& file, std::optional<int>& line) {
    // Without a newline, find gives npos and substr takes the whole answer.
    std::string first = answer.substr(0, answer.find('\n'));
    // Cuts the function name off the front: "add at /home/me/add.c:5 (discriminator 1)" becomes
    // "/home/me/add.c:5 (discriminator 1)". An answer without " at " is kept whole.
    const std::size_t at = first.find(" at ");
    if (at != std::string::npos) first.erase(0, at + 4);
    // The last colon is the one before the line number; searching from the front would stop at a
    // drive letter, as in "C:/me/add.c:5". With no colon at all, both results stay unset.
    const std::size_t colon = first.rfind(':');
    if (colon == std::string::npos) return;
    // The number ends at the next space, so "5 (discriminator 1)" gives "5". With no space the
    // count becomes huge and substr stops at the end of the text.
    const std::string path = first.substr(0, colon),
                      number = first.substr(colon + 1, first.find(' ', colon) - colon - 1);
    if (path != "??") file = path;
    // The digit test keeps a "?" away from std::stoi, which would throw on it. File and line are
    // judged separately, so "add.c:?" gives a file and no line.
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) line = std::stoi(number);
}

// One JSON document of what was found, for editors and scripts: addresses as the board
// prints them (hex strings), offsets as numbers, and the notes the text would show.
void PrintJson(const CsubAddress& found, const std::string& csub, std::uint32_t base, const std::string& elfPath) {
    // Offsets 0 to 3 are the entry offset word, which belongs to no function, so function and
    // functionOffset are both null there.
    const bool inFunction = found.offset >= 4 && !found.function.empty();
    std::optional<std::string> file;
    std::optional<int> line;
    if (!found.source.empty()) SplitLocation(found.source, file, line);
    std::vector<std::string> notes;
    if (!found.elfNote.empty()) notes.push_back("no section or source line: " + found.elfNote);
    if (!found.elfWarning.empty()) notes.push_back(found.elfWarning);
    for (const std::string& note : found.sourceNotes) notes.push_back("no source line: " + note);
    // The document is written by hand in one line: text must go through JsonString to be quoted,
    // while numbers and null go out bare. The keys are those listed in the help of --json, so a
    // change here belongs there too.
    std::cout << "{\"address\": " << JsonString(HexAddress(found.address)) << ", \"csub\": " << JsonString(csub)
              << ", \"base\": " << JsonString(HexAddress(base)) << ", \"offset\": " << found.offset
              << ", \"function\": " << (inFunction ? JsonString(found.function) : "null")
              << ", \"functionOffset\": " << (inFunction ? std::to_string(found.inFunction) : "null")
              << ", \"elf\": " << (found.linked ? JsonString(elfPath) : "null")
              << ", \"linked\": " << (found.linked ? JsonString(HexAddress(*found.linked)) : "null")
              << ", \"sections\": [";
    // Empty before the first element and ", " afterwards, so an empty list prints as [] and no
    // comma trails.
    const char* separator = "";
    for (const CsubAddress::Section& section : found.sections) {
        std::cout << separator << "{\"name\": " << JsonString(section.name) << ", \"offset\": " << section.offset
                  << "}";
        separator = ", ";
    }
    std::cout << "], \"file\": " << OrNull(file) << ", \"line\": " << (line ? std::to_string(*line) : "null")
              << ", \"notes\": [";
    separator = "";
    for (const std::string& note : notes) {
        std::cout << separator << JsonString(note);
        separator = ", ";
    }
    std::cout << "]}\n";
}

// Compares without regard to case, so that "ADD.BAS" passes the extension test in Where. The casts
// matter because std::tolower is undefined for negative char values, which bytes above 127 can be.
bool SameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Settles the .bas file, the CSUB in it and its base address, in that order, then has LocateInCsub
// do the lookup and prints the result. Results go to stdout, notes and warnings to stderr, so the
// output of --json can be parsed as it is. Mistakes in the arguments are thrown as UsageError;
// other failures print their line and return kExitError.
int Where(const WhereOptions& o) {
    std::uint32_t address = ParseHexAddress(o.address, "");
    const Board* board = ChosenBoard(o.board);
    if (!board) return kExitError;
    const bool baseGiven = !o.base.empty();
    const std::uint32_t givenBase = baseGiven ? ParseHexAddress(o.base, "--base: ") : 0;

    // The .bas file and the ELF file beside it.
    std::string basPath = o.file, elfPath;
    std::error_code ec;
    // Given a source, the command works on the .bas and .elf files beside it; the source itself is
    // only checked for existence and age.
    if (IsBuildSource(o.file)) {
        if (!fs::is_regular_file(PathFromUtf8(o.file), ec)) throw UsageError{"no such source file: " + o.file};
        basPath = CsubFileBeside(o.file);
        elfPath = FolderPart(o.file) + BaseName(o.file) + ".elf";
        if (!fs::is_regular_file(PathFromUtf8(basPath), ec)) {
            std::cerr << "tarnwick: no " << FilePart(basPath) << " beside " << FilePart(o.file)
                      << ": build it first (tarnwick merge " << FilePart(o.file) << ")\n";
            return kExitError;
        }
        // Both calls share ec, and the second clears an error of the first. That does no harm: a
        // failed call returns the smallest time, and no .bas file is older than that, so a time
        // that cannot be read gives no warning.
        const auto sourceTime = fs::last_write_time(PathFromUtf8(o.file), ec);
        const auto basTime = fs::last_write_time(PathFromUtf8(basPath), ec);
        if (!ec && basTime < sourceTime)
            std::cerr << "warning: " << FilePart(o.file) << " is newer than " << FilePart(basPath)
                      << ": the board runs what was built, which may not be this source\n";
    } else {
        // The size test comes first because size() - 4 would wrap around for a shorter name and
        // make substr throw.
        const std::string file = FilePart(o.file);
        if (file.size() < 4 || !SameFileName(file.substr(file.size() - 4), ".bas"))
            throw UsageError{o.file + " is neither a .bas file nor a C or assembler source (.c, .s, .S)"};
        if (!fs::is_regular_file(PathFromUtf8(o.file), ec)) throw UsageError{"no such file: " + o.file};
        elfPath = ElfBesideCsub(o.file);
    }
    FileBytes text;
    // 64u << 20 is 67,108,864. Every status but Ok ends here with the same message.
    if (ReadWholeFile(basPath, text, 64u << 20) != ReadStatus::Ok) {
        std::cerr << "tarnwick: " << basPath << " cannot be read\n";
        return kExitError;
    }
    const std::vector<CsubBlock> blocks = ParseCsubBlocks(text.View());
    // Only the ambiguous case is handled here. A single block, a given name and a file without
    // blocks all go on to SelectBlock.
    if (blocks.size() > 1 && o.name.empty()) {
        std::string names;
        for (const CsubBlock& b : blocks) names += (names.empty() ? "" : ", ") + b.name;
        throw UsageError{FilePart(basPath) + " holds " + std::to_string(blocks.size()) + " CSUBs (" + names +
                         "): say with --name which one the address is in"};
    }
    const CsubBlock& block = SelectBlock(blocks, o.name);

    // Without --base: where the board said the CSUB lies when send sent this very file.
    std::optional<SentCsub> sent;
    if (!baseGiven) {
        // The lookup uses the absolute path with "." and ".." folded away, so the same file is
        // found from another working folder. The folding is done on the text alone: symbolic links
        // are not resolved.
        sent = LastPlaced(LoadSentCsubs(UserStateFolder()),
                          Utf8FromPath(fs::absolute(PathFromUtf8(basPath)).lexically_normal()));
        // The record counts only for the CSUB it names. In a file with several, the base of one
        // would give wrong offsets in another.
        if (sent && !EqualsIgnoringAsciiCase(sent->csubName, block.name)) sent.reset();
    }
    // Order of preference: --base, then the recorded place, then the board's default load address.
    // The recorded base is read unchecked, so LastPlaced has to return only records that hold one.
    const std::uint32_t csubBase = baseGiven ? givenBase : sent ? *sent->base : board->defaultLoadAddress;
    if (sent)
        std::cerr << "note: no --base: taking " << HexAddress(csubBase) << ", where the board said CSUB " << block.name
                  << " lies when tarnwick send sent " << FilePart(basPath) << " to it\n";
    else if (!baseGiven)
        std::cerr << "note: no --base: taking " << HexAddress(csubBase) << ", where tarnwick run puts a CSUB for "
                  << board->title << "; on the board, PRINT HEX$(PEEK(CFUNADDR " << block.name
                  << ")) tells where it is\n";
    const CsubAddress found = LocateInCsub(block, csubBase, address, elfPath, Addr2LineFinder(o.toolchain));
    // For example 1000A2C5 is looked up as 1000A2C4. From here on the messages show found.address,
    // which can differ from the address typed.
    if (found.thumbBit)
        std::cerr << "note: " << HexAddress(address) << " is odd: a return address or function pointer with the "
                  << "Thumb bit; taking the instruction at " << HexAddress(found.address) << "\n";
    // The end shown is the first address past the CSUB: 16 words at 10001000 give 10001040. This
    // test comes before the JSON branch, so an address outside prints no document even with
    // --json.
    if (!found.inside) {
        std::cerr << "error: " << HexAddress(found.address) << " is not in CSUB " << block.name << ", which lies from "
                  << HexAddress(csubBase) << " to "
                  << HexAddress(static_cast<std::uint32_t>(csubBase + block.words.size() * 4))
                  << ": a fault outside the CSUB (in the firmware, or in another CSUB), or another --base\n";
        return kExitError;
    }
    if (o.json) {
        // The warning is also among the document's notes; here it reaches someone watching the
        // terminal.
        if (!found.elfWarning.empty()) std::cerr << "warning: " << found.elfWarning << "\n";
        PrintJson(found, block.name, csubBase, elfPath);
        return kExitOk;
    }
    // An address inside the CSUB but in no known function is still an answer, so the exit code is
    // Ok. It is given as a word index: offset 8 is word 2, and offsets below 4 are word 0.
    if (found.function.empty()) {
        std::cout << HexAddress(found.address) << " is word " << found.offset / 4 << " of CSUB " << block.name
                  << (found.offset < 4 ? ", the entry offset (no code)" : "") << " (" << HexAddress(csubBase) << " + "
                  << HexOffset(found.offset) << ")\n";
        return kExitOk;
    }
    // Two offsets are shown: the first counts from the start of the function, the one in
    // parentheses from the CSUB's first word.
    std::cout << HexAddress(found.address) << " is " << found.function << " + " << HexOffset(found.inFunction)
              << " in CSUB " << block.name << " (" << HexAddress(csubBase) << " + " << HexOffset(found.offset) << ")\n";
    if (!found.elfNote.empty()) std::cout << "no section or source line: " << found.elfNote << "\n";
    if (!found.elfWarning.empty()) std::cerr << "warning: " << found.elfWarning << "\n";
    // linked is read unchecked inside the loop, so a result that lists sections must have it set.
    for (const CsubAddress::Section& section : found.sections)
        std::cout << "section " << section.name << " + " << HexOffset(section.offset) << " of " << FilePart(elfPath)
                  << " (linked at " << HexAddress(*found.linked) << ")\n";
    // No newline is added, so source has to bring its own line end.
    if (!found.source.empty()) std::cout << "source: " << found.source;
    for (const std::string& note : found.sourceNotes) std::cout << "no source line: " << note << "\n";
    return kExitOk;
}

}  // namespace

void RegisterWhere(CLI::App& app, int& exitCode) {
    // The callback runs after this function has returned. Its copy of the shared pointer keeps the
    // options alive until then, while exitCode is held by reference and must outlive the parse.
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
    cmd->add_option("--toolchain", o->toolchain,
                    "Folder holding arm-none-eabi-addr2line (default: the saved compiler-folder, else PATH)");
    AddBoardOption(cmd, o->board);
    cmd->add_flag("--json", o->json,
                  "Print one JSON document: address, csub, base, offset, function, functionOffset, elf, linked, "
                  "sections, file, line, notes");
    // Only CsubSourceError is turned into an exit code here; a UsageError thrown by Where passes
    // on to the caller of the parse.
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

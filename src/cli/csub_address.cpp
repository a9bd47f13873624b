/*
 * Turns a board address typed by the user into a number, and addresses linked in the ELF file into
 * source lines by running the toolchain's addr2line. Two paths reach that tool: the finder made by
 * Addr2LineFinder asks about one address and explains in notes why an answer is missing, while
 * SourceLinesOf asks about many in one run and leaves blanks instead. Both pick the toolchain
 * folder the same way and check that the program is there before starting it.
 */
#include "cli/csub_address.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "cli/cli_support.h"
#include "cli/saved_settings.h"
#include "cli/toolchain_locator.h"
#include "common/hex.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

// Callers append the program name directly, so a given folder gets a separator when it has none:
// "/opt/gcc" becomes "/opt/gcc/". A plain "/" at the end is accepted on every platform.
std::string ToolchainFolder(const std::string& given) {
    if (!given.empty()) return given.back() == kPathSep || given.back() == '/' ? given : given + kPathSep;
    SettingsRecord saved;
    if (!ReportedSavedSettingsProblem()) {
        LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());
        if (!saved.compilerFolder.empty()) return saved.compilerFolder;
    }
    return DefaultToolchainFolder();
}

#ifdef _WIN32
constexpr const char* kAddr2Line = "arm-none-eabi-addr2line.exe";
#else
constexpr const char* kAddr2Line = "arm-none-eabi-addr2line";
#endif

// The source line, from arm-none-eabi-addr2line of the toolchain, when the ELF file has
// line information.
void FindSourceLine(const ElfImage& image, const std::string& elfPath, std::uint32_t linked,
                    const std::string& toolchainGiven, CsubAddress& found) {
    if (!image.FindSection(".debug_line")) {
        found.sourceNotes.push_back(FilePart(elfPath) +
                                    " has no line information (add -g to the compiler options and build again)");
        return;
    }
    const std::string program = kAddr2Line;
    const std::string folder = ToolchainFolder(toolchainGiven);
    std::error_code ec;
    // An empty folder is tested first, since the bare program name would otherwise be looked up in
    // the working folder. With `ec`, a path that cannot be examined counts as absent instead of
    // throwing.
    if (folder.empty() || !fs::is_regular_file(PathFromUtf8(folder + program), ec)) {
        found.sourceNotes.push_back(program + " is not " + (folder.empty() ? std::string("on PATH") : "in " + folder) +
                                    " (give the toolchain with --toolchain)");
        return;
    }
    std::string out, err;
    // With -i an address inside inlined code also gives its callers, so this answer can run to
    // several lines.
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

}  // namespace

// What the user copies from the board: hexadecimal digits as the fault line prints them
// (1000A2C4), or with 0x or &H in front, or the "PC=" of the fault line itself.
std::uint32_t ParseHexAddress(const std::string& text, const std::string& what) {
    std::string digits = text;
    // Each prefix is tried once, in this order, so "PC=0x1000A2C4" loses "PC=", then "0x", and
    // leaves "1000A2C4".
    for (const char* prefix : {"PC=", "pc=", "0x", "0X", "&H", "&h"})
        if (digits.rfind(prefix, 0) == 0) digits.erase(0, std::char_traits<char>::length(prefix));
    // Eight digits at most keep the value within 32 bits, so stoul cannot overflow and the cast
    // below drops nothing.
    const bool hex = !digits.empty() && digits.size() <= 8 &&
                     digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex)
        throw UsageError{what + "\"" + text +
                         "\" is not an address: give up to 8 hexadecimal digits, as the board "
                         "prints them (1000A2C4, 0x1000A2C4 or &H1000A2C4)"};
    return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

void AddBaseOption(CLI::App* cmd, std::string& base, CLI::Option* partner) {
    CLI::Option* option = cmd->add_option(
        "--base", base,
        "Where the CSUB's first word is on the board (PRINT HEX$(PEEK(CFUNADDR name))): a fault line's PC and LR "
        "are then placed in it (send and watch ask a PicoMite themselves when it is not given)");
    option->type_name("ADDR");
    if (partner) option->needs(partner);
}

SourceLineFinder Addr2LineFinder(const std::string& toolchainGiven) {
    // The folder is captured by value, because the finder may be called after the caller's string
    // is gone.
    return [toolchainGiven](const ElfImage& image, const std::string& elfPath, std::uint32_t linked,
                            CsubAddress& found) { FindSourceLine(image, elfPath, linked, toolchainGiven, found); };
}

std::vector<std::string> SourceLinesOf(const std::string& toolchainGiven, const std::string& elfPath,
                                       const std::vector<std::uint32_t>& linked) {
    // One entry per address on every return, so callers can index the result like `linked`.
    std::vector<std::string> lines(linked.size());
    const std::string folder = ToolchainFolder(toolchainGiven);
    std::error_code ec;
    // Without addresses on its command line addr2line would read them from standard input, so an
    // empty list returns here.
    if (linked.empty() || folder.empty() || !fs::is_regular_file(PathFromUtf8(folder + kAddr2Line), ec)) return lines;
    // No -f or -i here: the loop below pairs answers with addresses by position, which needs
    // exactly one line each.
    std::vector<std::string> command = {folder + kAddr2Line, "-e", elfPath};
    for (const std::uint32_t address : linked) command.push_back(HexAddress(address));
    std::string out, err;
    const ProgramRun run = platform::MakeProgramRunner()->RunCollected(command, platform::CurrentFolder(), out, err);
    if (!run.started) return lines;
    // One line an address: "/home/me/loop.c:12", "... (discriminator 1)", or "??:0".
    std::size_t at = 0;
    for (std::string& line : lines) {
        const std::size_t end = out.find('\n', at);
        std::string answer = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Stopping at out.size() keeps the next substr valid; if the output ends early, the
        // remaining entries stay "".
        at = end == std::string::npos ? out.size() : end + 1;
        // A CR left in place would make "0\r" differ from "0" in the test below.
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        if (const std::size_t note = answer.find(" (discriminator "); note != std::string::npos) answer.resize(note);
        // The last colon, because a Windows path has another after its drive letter.
        const std::size_t colon = answer.rfind(':');
        if (answer.rfind("??", 0) == 0 || colon == std::string::npos || answer.substr(colon + 1) == "0" ||
            answer.substr(colon + 1) == "?")
            continue;
        // "/home/me/loop.c:12" becomes "loop.c:12".
        line = FilePart(answer.substr(0, colon)) + answer.substr(colon);
    }
    return lines;
}

}  // namespace tarnwick::cli

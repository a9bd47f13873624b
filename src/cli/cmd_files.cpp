// tarnwick files [PATTERN] [--json]: the board's current drive, as its FILES command lists
// it. FILES rather than a DIR$() loop: only FILES tells a file's size and date on both
// boards, and its one weakness, the "PRESS ANY KEY ..." pause after each screenful, is
// answered as it shows, whatever the board's page length.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/board_connection.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/json_text.h"
#include "common/text.h"
#include "console/files_listing.h"

namespace tarnwick::cli {

namespace {

// A listing of a few hundred entries takes seconds at 115200 baud; a slow SD card more.
constexpr int kFilesLimitMs = 60000;
// Only the start of the board's pause message; Run gets it beside the time limit so that a listing
// longer than one screen still reaches the prompt.
constexpr const char* kPause = "PRESS ANY KEY";

struct FilesOptions {
    BoardLineOptions line;
    std::string pattern;
    bool json = false;
};

// Each text that came from the board passes through a JSON helper for its quoting. A size or free
// space that was not told becomes null, not 0, so a reader can tell it from an empty file.
void PrintJson(const DriveListing& listing) {
    std::cout << "{\"folder\": " << JsonString(listing.folder) << ", \"entries\": [";
    // Empty before the first entry and a comma from then on, so no comma trails the last entry.
    const char* separator = "";
    for (const DriveEntry& entry : listing.entries) {
        std::cout << separator << "\n  {\"name\": " << JsonString(entry.name)
                  << ", \"type\": " << (entry.folder ? "\"folder\"" : "\"file\"")
                  << ", \"size\": " << (entry.size ? std::to_string(*entry.size) : "null")
                  << ", \"modified\": " << JsonStringOrNull(entry.modified) << "}";
        separator = ",";
    }
    std::cout << "\n], \"folders\": " << listing.folders << ", \"files\": " << listing.files
              << ", \"bytesFree\": " << (listing.bytesFree ? std::to_string(*listing.bytesFree) : "null") << "}\n";
}

void PrintTable(const DriveListing& listing) {
    std::cout << listing.folder << "\n";
    for (const DriveEntry& entry : listing.entries) {
        const std::string size = entry.folder ? "<DIR>" : std::to_string(entry.size.value_or(0));
        // A missing date becomes 16 blanks to keep the columns in line. The size is right-aligned
        // in 10: "<DIR>" has 5 characters and gets 5 blanks. The length is tested first because
        // the subtraction is unsigned and would wrap for a longer text.
        std::cout << (entry.modified.empty() ? std::string(16, ' ') : entry.modified) << "  "
                  << std::string(size.size() < 10 ? 10 - size.size() : 0, ' ') << size << "  " << Printable(entry.name)
                  << "\n";
    }
    std::cout << listing.folders << (listing.folders == 1 ? " folder, " : " folders, ") << listing.files
              << (listing.files == 1 ? " file" : " files");
    if (listing.bytesFree) std::cout << ", " << *listing.bytesFree << " bytes free";
    std::cout << "\n";
}

int Files(const FilesOptions& options) {
    // The pattern is typed inside a BASIC string, which a quote would end early; it is refused
    // before the port is opened.
    if (options.pattern.find('"') != std::string::npos)
        throw UsageError{"a pattern with a double quote cannot be typed between the quotes of FILES"};
    BoardConnection board;
    if (const int code = board.Open(options.line); code != kExitOk) return code;
    const std::string command = options.pattern.empty() ? "FILES" : "FILES \"" + options.pattern + "\"";
    const PromptReply reply = board.Prompt().Run(command, kFilesLimitMs, kPause);
    // Only Prompt goes on to the parsing. After a stop or a timeout the board may still be
    // listing, hence Recover; with the port lost there is no line to recover it over.
    switch (reply.end) {
        case PromptEnd::Prompt: break;
        case PromptEnd::Stopped: board.Recover(); return board.InterruptedExit("while the board listed its files");
        case PromptEnd::TimedOut:
            std::cerr << "tarnwick: FILES did not end within " << kFilesLimitMs / 1000 << " s\n";
            board.Recover();
            return kExitError;
        case PromptEnd::PortLost:
            std::cerr << "tarnwick: the port " << board.Port() << " failed: " << board.Line().PortError() << "\n";
            return kExitError;
    }
    // When the reply does not parse, the parser's message goes out through BoardSaid, whose result
    // is the exit status.
    const Expected<DriveListing> listing = ParseFilesListing(reply.lines);
    if (!listing) return BoardConnection::BoardSaid({listing.Error().message});
    if (options.json)
        PrintJson(*listing);
    else
        PrintTable(*listing);
    return kExitOk;
}

}  // namespace

void RegisterFiles(CLI::App& app, int& exitCode) {
    // Shared because CLI11 fills the fields and runs the callback after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<FilesOptions>();
    CLI::App* cmd = app.add_subcommand("files", "List the files on the board's current drive (its FILES command)");
    cmd->add_option("PATTERN", options->pattern, "Only the names that match, as FILES takes them (*.bas)");
    cmd->add_flag("--json", options->json,
                  "Print one JSON document: folder, entries (name, type, size, modified), folders, files, bytesFree");
    AddBoardLineOptions(cmd, options->line);
    cmd->footer("The board must be at its prompt: with a program running nothing is typed (exit status 1).");
    cmd->callback([options, &exitCode] { exitCode = Files(*options); });
}

}  // namespace tarnwick::cli

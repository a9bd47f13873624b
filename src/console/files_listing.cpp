/*
 * Reads a FILES listing by trying each line against the patterns in turn: dated entry, undated
 * folder, closing counts, then the folder header. What fits none is collected as `other`. The
 * verdict falls after the last line, when it is known whether the counts came and whether anything
 * was left over.
 */
#include "console/files_listing.h"

#include <regex>

namespace tarnwick {

namespace {

// The date and time go first and are the same for files and folders.
const std::regex& EntryLine() {
    // Groups 1 and 2 are the time, 3 to 5 day, month and year, 6 the size and 7 the name. Group 6
    // matches for files only, and the name may hold spaces.
    static const std::regex line(R"(^(\d\d):(\d\d) (\d\d)-(\d\d)-(\d{4}) *(?:<DIR> +|(\d+)  )(.*)$)");
    return line;
}
const std::regex& UndatedFolderLine() {
    static const std::regex line(R"(^ *<DIR> +(.*)$)");
    return line;
}
const std::regex& SummaryLine() {
    static const std::regex line(R"(^(\d+) director(?:y|ies), (\d+) files?(?:, (\d+) bytes free)?$)");
    return line;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " / ") + line;
    return text;
}

}  // namespace

Expected<DriveListing> ParseFilesListing(const std::vector<std::string>& lines) {
    DriveListing listing;
    std::vector<std::string> other;
    bool summary = false;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, EntryLine())) {
            DriveEntry entry;
            // "09:05 24-12-2023" becomes "2023-12-24 09:05", which sorts by time as plain text.
            entry.modified = m[5].str() + "-" + m[4].str() + "-" + m[3].str() + " " + m[1].str() + ":" + m[2].str();
            entry.folder = !m[6].matched;
            if (m[6].matched) entry.size = std::stoull(m[6].str());
            entry.name = m[7].str();
            listing.entries.push_back(std::move(entry));
        } else if (std::regex_match(line, m, UndatedFolderLine())) {
            DriveEntry entry;
            entry.name = m[1].str();
            entry.folder = true;
            listing.entries.push_back(std::move(entry));
        } else if (std::regex_match(line, m, SummaryLine())) {
            listing.folders = static_cast<std::uint32_t>(std::stoul(m[1].str()));
            listing.files = static_cast<std::uint32_t>(std::stoul(m[2].str()));
            if (m[3].matched) listing.bytesFree = std::stoull(m[3].str());
            summary = true;
        } else if (listing.folder.empty() && listing.entries.empty() && !summary && line.size() >= 2 &&
                   line[1] == ':') {
            // Taken once and only ahead of entries and counts; a later line of this form goes to
            // `other`.
            listing.folder = line;  // "A:/", "B:/games"
        } else {
            other.push_back(line);
        }
    }
    // Without the counts the lines are taken for the board's error, joined with " / ".
    if (!summary) return Error{other.empty() ? "FILES printed no listing" : Joined(other)};
    // Stray lines reject the whole listing, even when its counts were read.
    if (!other.empty()) return Error{"FILES printed lines that are no listing: " + Joined(other)};
    return listing;
}

}  // namespace tarnwick

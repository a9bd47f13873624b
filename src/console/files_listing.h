#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"

namespace tarnwick {

// One line of the firmware's FILES.
struct DriveEntry {
    std::string name;
    bool folder = false;
    std::optional<std::uint64_t> size;  // a file's
    std::string modified;               // "YYYY-MM-DD HH:MM", the board's local time; "" when not shown
};

// What FILES printed: the drive and folder ("A:/"), the entries in the board's order and
// its closing counts.
struct DriveListing {
    std::string folder;
    std::vector<DriveEntry> entries;
    std::uint32_t folders = 0;
    std::uint32_t files = 0;
    std::optional<std::uint64_t> bytesFree;  // the PicoMite's A: drive says
};

// Reads FILES's lines (as BoardPrompt returns them: its pause left out): the header, per
// entry "HH:MM DD-MM-YYYY" then the size right-aligned in 10 and two spaces and the name,
// or "<DIR>" and the name, then "N directories, M files" (", X bytes free"). Lines that
// are no listing (the board's error, "Error : ..." on a PicoMite) are the error's text.
Expected<DriveListing> ParseFilesListing(const std::vector<std::string>& lines);

}  // namespace tarnwick

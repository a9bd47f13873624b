// FILES's lines as the boards print them, read into entries; and what is no listing.
#include "console/files_listing.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Feeds printed FILES lines to ParseFilesListing and checks the folder, entries and closing counts
// it returns, or the error when the lines are no listing. The result is an Expected, so each test
// asserts success or failure before it touches the value or the error.
TEST(FilesListing, ReadsEntriesFoldersAndCounts) {
    const std::vector<std::string> lines = {
        "A:/",           "09:05 01-02-2026      1234  PROG.BAS",        "23:59 31-12-2025   <DIR>  GAMES",
        "   <DIR>  OLD", "00:00 15-07-2024         0  two  spaces.txt", "3 directories, 2 files, 1048576 bytes free",
    };
    const Expected<DriveListing> listing = ParseFilesListing(lines);
    ASSERT_TRUE(listing) << listing.Error().message;
    EXPECT_EQ(listing->folder, "A:/");
    ASSERT_EQ(listing->entries.size(), 4u);
    const DriveEntry& prog = listing->entries[0];
    EXPECT_EQ(prog.name, "PROG.BAS");
    EXPECT_FALSE(prog.folder);
    EXPECT_EQ(prog.size, 1234u);
    // The board prints the day first: 01-02-2026 is 1 February, turned round to year, month, day
    // with the time last.
    EXPECT_EQ(prog.modified, "2026-02-01 09:05");
    EXPECT_TRUE(listing->entries[1].folder);
    EXPECT_EQ(listing->entries[1].name, "GAMES");
    EXPECT_EQ(listing->entries[1].modified, "2025-12-31 23:59");
    // A folder has <DIR> where the size would be, so its size is absent, unlike the empty file
    // below, whose size is 0.
    EXPECT_FALSE(listing->entries[1].size.has_value());
    EXPECT_EQ(listing->entries[2].name, "OLD");
    EXPECT_EQ(listing->entries[2].modified, "");
    EXPECT_EQ(listing->entries[3].name, "two  spaces.txt");
    EXPECT_EQ(listing->entries[3].size, 0u);
    // Taken from the closing line, not counted: it says 3 directories while only two folders are
    // listed.
    EXPECT_EQ(listing->folders, 3u);
    EXPECT_EQ(listing->files, 2u);
    EXPECT_EQ(listing->bytesFree, 1048576u);
}

TEST(FilesListing, SingularCountsAndNoFreeBytes) {
    const Expected<DriveListing> listing =
        ParseFilesListing({"B:/games", "12:00 01-01-2026         7  A.BAS", "1 directory, 1 file"});
    ASSERT_TRUE(listing) << listing.Error().message;
    EXPECT_EQ(listing->folder, "B:/games");
    EXPECT_EQ(listing->folders, 1u);
    EXPECT_EQ(listing->files, 1u);
    // Absent rather than 0, which would mean a full drive.
    EXPECT_FALSE(listing->bytesFree.has_value());
}

TEST(FilesListing, WhatIsNoListingIsTheError) {
    struct Case {
        std::vector<std::string> lines;
        std::string error;
    };
    // A lone message from the board is passed on word for word, while an unreadable line inside a
    // listing is quoted after an explanation.
    const Case cases[] = {
        {{"Error : B: drive not enabled"}, "Error : B: drive not enabled"},
        {{"SD card not found"}, "SD card not found"},
        {{}, "FILES printed no listing"},
        {{"A:/", "garbage here", "0 directories, 0 files"}, "FILES printed lines that are no listing: garbage here"},
    };
    for (const Case& c : cases) {
        const Expected<DriveListing> listing = ParseFilesListing(c.lines);
        ASSERT_FALSE(listing) << c.error;
        EXPECT_EQ(listing.Error().message, c.error);
    }
}

}  // namespace
}  // namespace tarnwick

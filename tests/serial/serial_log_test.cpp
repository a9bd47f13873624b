// The diagnostic log: its text with a fixed clock, and its file in a shared folder.
#include "serial/serial_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "fixed_clock.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::FixedClock;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The real POSIX file creation, with a computer name of our choosing.
struct NamedHost final : SerialLogHost {
    std::string name;
    // File creation and the ownership check go to the platform's own host, so the tests below meet
    // real links, permissions and truncation; only the computer name is made up.
    std::unique_ptr<SerialLogHost> real = platform::MakeSerialLogHost();
    explicit NamedHost(std::string n) : name(std::move(n)) {}
    std::string ComputerName() override { return name; }
    std::FILE* CreateLogFile(const std::string& path) override { return real->CreateLogFile(path); }
    bool IsOwnPlainFile(const std::string& path) override { return real->IsOwnPlainFile(path); }
};

TEST(DebugDump, HeaderFooterAndFileNameOfARun) {
    TempFolder dir{"serial"};
    const std::string folder = dir.Folder();
    std::string expectedName;
    {
        // End() is not called: leaving this scope destroys the log, which writes the footer and
        // closes the file. The text can be compared in full only after that.
        SerialLog dump(std::make_unique<NamedHost>("WORKSHOP-PC-WITH-A-LONG-NAME"),
                       std::make_unique<FixedClock>(2024, 12, 14, 9, 5, 7));
        dump.Begin(folder, "SerialIO");
        expectedName = folder + "SerialIO12142024_9_5_7.dmp";
        EXPECT_EQ(dump.FileName(), expectedName);
        EXPECT_TRUE(dump.IsOpen());
        EXPECT_EQ(dump.ComputerName(), "WORKSHOP-PC-WIT") << "15 characters at most";
    }
    // The same rule of 102 hyphens closes the header and the footer. The blank line before
    // "Logging Ended" is there even when nothing was logged between them.
    const std::string hyphens(102, '-');
    EXPECT_EQ(ReadFile(expectedName), "Starting log on computer: WORKSHOP-PC-WIT at 12/14/2024  9::5::7\r\n" + hyphens +
                                          "\r\n\r\n"
                                          "\r\nLogging Ended :  at 12/14/2024  9::5::7\r\n" +
                                          hyphens + "\r\n");
}

// Every send writes a log: the folder keeps the newest 20 of ours, and nothing else of it
// is touched (other names, a link planted under a log's name, the file it points to).
TEST(DebugDump, KeepsTheNewestTwentyLogsOfOurs) {
    TempFolder dir{"serial"};
    const std::string folder = dir.Folder();
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 25; ++i) {  // SerialIO0 the oldest
        const std::string name = folder + "SerialIO" + std::to_string(i) + ".dmp";
        WriteFile(name, "old log");
        // Age runs with the number: SerialIO0 is 100 hours old, SerialIO24 is 76. Names sort
        // otherwise (SerialIO10 comes before SerialIO2), so choosing the oldest by name would fail
        // here.
        std::filesystem::last_write_time(name, now - std::chrono::hours(100 - i));
    }
    WriteFile(folder + "other.dmp", "not ours by name");
    WriteFile(folder + "SerialIO.txt", "not a log");
    WriteFile(folder + "target", "someone's");
    std::filesystem::create_symlink(folder + "target", folder + "SerialIOlink.dmp");
    // last_write_time follows links, so this dates the target, not the link. To code that follows
    // links too, SerialIOlink.dmp looks 1000 hours old and would be the first to go.
    std::filesystem::last_write_time(folder + "target", now - std::chrono::hours(1000));
    {
        SerialLog dump(std::make_unique<NamedHost>("PC"), std::make_unique<FixedClock>(2024, 12, 14, 9, 5, 7));
        dump.Begin(folder, "SerialIO");
    }
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        logs.push_back(entry.path().filename().string());
    std::sort(logs.begin(), logs.end());
    std::vector<std::string> expected = {"SerialIO.txt", "SerialIO12142024_9_5_7.dmp", "SerialIOlink.dmp", "other.dmp",
                                         "target"};
    // 25 old logs and the new one make 26, so the six oldest, 0 to 5, go. The link takes none of
    // the twenty places; if it did, SerialIO6 would be gone as well.
    for (int i = 6; i < 25; ++i) expected.push_back("SerialIO" + std::to_string(i) + ".dmp");  // 19 + this run's
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(logs, expected);
    EXPECT_EQ(ReadFile(folder + "target"), "someone's");
}

TEST(DebugDump, TimeTextAndStampHaveNoLeadingZeros) {
    std::tm t{};
    // tm_mon counts from 0 and tm_year from 1900, so this is January 2026.
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_year = 2026 - 1900;
    t.tm_hour = 23;
    t.tm_min = 0;
    t.tm_sec = 59;
    EXPECT_EQ(SerialLog::TimeText(t), "1/2/2026  23::0::59");
    // Month, day and year run together: 1, 2 and 2026 give 122026. The stamp serves as a name, not
    // as something to sort by or parse back.
    EXPECT_EQ(SerialLog::Stamp(t), "122026_23_0_59");
}

TEST(DebugDump, ASecondRunInTheSameSecondEmptiesTheFirstsFile) {
    TempFolder dir{"serial"};
    const std::string name = dir.File("SerialIO12142024_9_5_7.dmp");
    // Far longer than a fresh log, so a file overwritten without being emptied would keep its tail
    // of x and its 5000 bytes.
    WriteFile(name, std::string(5000, 'x'));
    {
        SerialLog dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(2024, 12, 14, 9, 5, 7));
        dump.Begin(dir.Folder(), "SerialIO");
    }
    EXPECT_EQ(ReadFile(name).rfind("Starting log on computer: pc at", 0), 0u);
    // An empty log for "pc" at this time is 306 bytes: 159 of header and 147 of footer.
    EXPECT_LT(ReadFile(name).size(), 400u);
}

TEST(DebugDump, AMissingFolderMeansNoLogAndNoComplaint) {
    TempFolder dir{"serial"};
    SerialLog dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(2025, 1, 1, 0, 0, 0));
    dump.Begin(dir.Folder() + "missing/", "SerialIO");
    // The caller learns of the failure from IsOpen() alone: Begin does not throw, and it does not
    // create the folder.
    EXPECT_FALSE(dump.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(DebugDump, ALinkPlantedUnderTheLogsNameIsNotFollowed) {
    TempFolder dir{"serial"};
    const std::string victim = dir.File("victim");
    WriteFile(victim, "precious");
    // This has to be the very name Begin builds from the fixed clock below, 1/1/2025 at 0:00:00,
    // or the log would never meet the link.
    const std::string name = dir.File("SerialIO112025_0_0_0.dmp");
    struct Case {
        const char* what;
        bool symbolic;
    };
    // Two cases, because refusing to follow symbolic links does not stop a hard link: that is a
    // plain file whose link count is 2.
    for (const Case c : {Case{"symbolic link", true}, Case{"hard link", false}}) {
        // Clears the link of the previous pass; the first pass finds nothing, which is no error.
        // Only the name goes, the victim stays.
        std::filesystem::remove(name);
        if (c.symbolic)
            std::filesystem::create_symlink(victim, name);
        else
            std::filesystem::create_hard_link(victim, name);
        SerialLog dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(2025, 1, 1, 0, 0, 0));
        dump.Begin(dir.Folder(), "SerialIO");
        EXPECT_FALSE(dump.IsOpen()) << c.what;
        // Called on a log that never opened: it must do nothing, and a footer written through the
        // link would show in the victim.
        dump.End();
        EXPECT_EQ(ReadFile(victim), "precious") << c.what;
    }
}

TEST(DebugDump, ThePosixFolderIsTheTemporaryFolder) {
    const std::string folder = platform::SerialLogFolder();
    ASSERT_FALSE(folder.empty());
    // File names are appended straight to the folder, so the separator must already be there.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::temp_directory_path()));
    // A real log there, created and closed.
    std::string file;
    {
        SerialLog dump(platform::MakeSerialLogHost(), std::make_unique<SystemClock>());
        dump.Begin(folder, "TarnwickTestLog");
        ASSERT_TRUE(dump.IsOpen());
        file = dump.FileName();
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // 077 covers the group's and others' bits: mode 0600 leaves 0, 0644 would leave 044.
        EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner reads the log";
    }
    const std::string text = ReadFile(file);
    // The real clock makes the text unpredictable, so only its lines are counted: three line ends
    // in the header, three in the footer.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarnwick

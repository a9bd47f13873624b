// The diagnostic log: its text with a fixed clock, and its file in a shared folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "rig.h"
#include "serial/debug_dump.h"

namespace tarnwick {
namespace {

// Stands still at the time it is given, so file names and texts built from it can be compared
// character by character.
struct FixedClock final : Clock {
    std::tm now {};
    // Takes calendar numbers and shifts them to what std::tm holds: months count from 0 and years
    // from 1900, so 12, 14, 2024 is stored as tm_mon 11, tm_mday 14, tm_year 124.
    FixedClock(int month, int day, int year, int h, int m, int s) {
        now.tm_mon = month - 1;
        now.tm_mday = day;
        now.tm_year = year - 1900;
        now.tm_hour = h;
        now.tm_min = m;
        now.tm_sec = s;
    }
    std::tm LocalNow() override { return now; }
};

// The real POSIX file creation, with a computer name of our choosing.
struct NamedHost final : DebugDumpHost {
    std::string name;
    std::unique_ptr<DebugDumpHost> real = platform::MakeDebugDumpHost();
    explicit NamedHost(std::string n) : name(std::move(n)) {}
    std::string ComputerName() override { return name; }
    std::FILE* CreateLogFile(const std::string& path) override { return real->CreateLogFile(path); }
};

TEST(DebugDump, HeaderFooterAndFileNameOfARun) {
    rig::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    std::string expectedName;
    {
        // The log lives in a scope of its own: the footer expected below is in the file once the
        // object is gone, without a call to End.
        CDebugDump dump(std::make_unique<NamedHost>("WORKSHOP-PC-WITH-A-LONG-NAME"),
                        std::make_unique<FixedClock>(12, 14, 2024, 9, 5, 7));
        dump.Begin(folder, "SerialIO", "tag");
        // Month, day and year run together, so 12, 14 and 2024 give "12142024"; hour, minute and
        // second follow, each after an underscore.
        expectedName = folder + "SerialIO12142024_9_5_7.dmp";
        EXPECT_EQ(dump.FileName(), expectedName);
        EXPECT_TRUE(dump.IsOpen());
        EXPECT_EQ(dump.ComputerName(), "WORKSHOP-PC-WIT") << "15 characters at most";
    }
    const std::string hyphens(102, '-');
    // The third argument of Begin, "tag", shows up neither in this text nor in the file name.
    EXPECT_EQ(rig::ReadFile(expectedName),
              "Starting log on computer: WORKSHOP-PC-WIT at 12/14/2024  9::5::7\r\n" + hyphens + "\r\n\r\n"
              "\r\nLogging Ended :  at 12/14/2024  9::5::7\r\n" + hyphens + "\r\n");
}

TEST(DebugDump, TimeTextAndStampHaveNoLeadingZeros) {
    std::tm t {};
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_year = 2026 - 1900;
    t.tm_hour = 23;
    t.tm_min = 0;
    t.tm_sec = 59;
    EXPECT_EQ(CDebugDump::TimeText(t), "1/2/2026  23::0::59");
    // 1, 2 and 2026 join to "122026", and the zero minute stays a single 0.
    EXPECT_EQ(CDebugDump::Stamp(t), "122026_23_0_59");
}

TEST(DebugDump, ASecondRunInTheSameSecondEmptiesTheFirstsFile) {
    rig::TempFolder dir;
    const std::string name = dir.Path() + "/SerialIO12142024_9_5_7.dmp";
    // Far longer than a new log, so old bytes left behind it would show in the size check.
    rig::WriteFile(name, std::string(5000, 'x'));
    {
        CDebugDump dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(12, 14, 2024, 9, 5, 7));
        dump.Begin(dir.Path() + "/", "SerialIO", "");
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(rig::ReadFile(name).rfind("Starting log on computer: pc at", 0), 0u);
    // Header and footer come to 306 bytes with this name and clock.
    EXPECT_LT(rig::ReadFile(name).size(), 400u);
}

TEST(DebugDump, AMissingFolderMeansNoLogAndNoComplaint) {
    rig::TempFolder dir;
    CDebugDump dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(1, 1, 2025, 0, 0, 0));
    dump.Begin(dir.Path() + "/missing/", "SerialIO", "");
    EXPECT_FALSE(dump.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/missing"));
}

TEST(DebugDump, ALinkPlantedUnderTheLogsNameIsNotFollowed) {
    rig::TempFolder dir;
    const std::string victim = dir / "victim";
    rig::WriteFile(victim, "precious");
    // The name Begin builds from the clock below; with any other name the link would not be in its
    // way.
    const std::string name = dir / "SerialIO112025_0_0_0.dmp";
    struct Case {
        const char* what;
        bool symbolic;
    };
    for (const Case c : {Case{"symbolic link", true}, Case{"hard link", false}}) {
        // Clears the link of the previous round; the victim itself stays.
        std::filesystem::remove(name);
        if (c.symbolic)
            std::filesystem::create_symlink(victim, name);
        else
            std::filesystem::create_hard_link(victim, name);
        CDebugDump dump(std::make_unique<NamedHost>("pc"), std::make_unique<FixedClock>(1, 1, 2025, 0, 0, 0));
        dump.Begin(dir.Path() + "/", "SerialIO", "");
        EXPECT_FALSE(dump.IsOpen()) << c.what;
        // End after a Begin that opened nothing must not write a footer anywhere, least of all
        // into the victim.
        dump.End();
        EXPECT_EQ(rig::ReadFile(victim), "precious") << c.what;
    }
}

TEST(DebugDump, ThePosixFolderIsTheTemporaryFolder) {
    const std::string folder = platform::DebugDumpFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Compares the directories themselves, so a different spelling of the same path passes.
    EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::temp_directory_path()));
    // A real log there, created and closed.
    std::string file;
    {
        CDebugDump dump(platform::MakeDebugDumpHost(), std::make_unique<SystemClock>());
        dump.Begin(folder, "TarnwickTestLog", "");
        ASSERT_TRUE(dump.IsOpen());
        file = dump.FileName();
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // 077 masks the group and other bits: mode 0600 gives 0, while 0644 would give 044.
        EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner reads the log";
    }
    const std::string text = rig::ReadFile(file);
    // Header, hyphens and a blank line, then a blank line, footer and hyphens.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarnwick

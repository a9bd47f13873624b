#include "toolchain/build_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempFolder;

// The option strings of the worked example (the linker's is the one the toolchain of
// that time accepted).
constexpr const char* kExampleCompilerOptions =
    "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O0 -fPIC -I.";
constexpr const char* kExampleLinkerOptions = "-nostartfiles -T arm-gcc-link.ld -o";

BuildInputs ExampleInputs() {
    return {"C:\\tools\\arm\\bin\\", kExampleCompilerOptions, kExampleLinkerOptions, "C:\\work\\", "blink"};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(BuildScriptText, WorkedExampleByteForByte) {
    const std::string text = BuildScriptText(ExampleInputs(), '\\');
    const std::string line3 =
        "bin\\arm-none-eabi-gcc -c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main "
        "-ffunction-sections -O0 -fPIC -I. \"C:\\work\\blink.c\" -o \"C:\\work\\blink.o\"";
    const std::string line11 =
        "bin\\arm-none-eabi-ld -nostartfiles -T arm-gcc-link.ld -o \"C:\\work\\blink.elf\" \"C:\\work\\blink.o\"";
    ASSERT_EQ(line3.size(), 169u);
    ASSERT_EQ(line11.size(), 94u);
    const std::string expected =
        "@ECHO OFF\r\n"
        "\r\n" +
        line3 +
        "\r\n"
        "\r\n"
        "IF ERRORLEVEL 1 (ECHO \"============== ERROR COMPILING ==============\") else (Goto GLink)\r\n"
        "pause\r\n"
        "exit\r\n"
        ":GLink\r\n"
        "ECHO \"============== COMPILE COMPLETED ==============\"\r\n"
        "\r\n" +
        line11 +
        "\r\n"
        "\r\n"
        "\r\n"
        "IF ERRORLEVEL 1 (ECHO \"============== ERROR LINKING ============\") else (goto Done)\r\n"
        "pause\r\n"
        "exit\r\n"
        ":Done\r\n"
        "\r\n"
        "ECHO \"============== LINK COMPLETED ==============\"\r\n"
        "\r\n"
        "TIMEOUT  2\r\n"
        "\r\n"
        "pause\r\n"
        "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.size(), 640u);
    EXPECT_EQ(text.substr(0, 16), std::string("\x40\x45\x43\x48\x4F\x20\x4F\x46\x46\x0D\x0A\x0D\x0A\x62\x69\x6E"));
    EXPECT_TRUE(text.ends_with("pause\r\n\r\n"));
}

TEST(BuildScriptText, TwentyFourLinesWithTheBlankOnesWhereTheyBelong) {
    const std::vector<std::string> lines = Lines(BuildScriptText(ExampleInputs(), '\\'));
    ASSERT_EQ(lines.size(), 24u);
    const std::vector<std::size_t> blank = {2, 4, 10, 12, 13, 18, 20, 22, 24};
    for (std::size_t n = 1; n <= 24; ++n) {
        const bool shouldBeBlank = std::find(blank.begin(), blank.end(), n) != blank.end();
        EXPECT_EQ(lines[n - 1].empty(), shouldBeBlank) << "line " << n;
    }
    const std::size_t lengths[] = {9, 0, 169, 0, 88, 5, 4, 6, 54, 0, 94, 0, 0, 83, 5, 4, 5, 0, 51, 0, 10, 0, 5, 0};
    for (std::size_t n = 0; n < 24; ++n) EXPECT_EQ(lines[n].size(), lengths[n]) << "line " << n + 1;
}

struct ComposedCase {
    const char* what;
    BuildInputs in;
    std::string compileLine;
    std::string linkLine;
};

TEST(BuildScriptText, ComposedLines) {
    const ComposedCase cases[] = {
        {"empty options give two spaces",
         {"C:\\t\\bin\\", "", "", "C:\\w\\", "a"},
         "bin\\arm-none-eabi-gcc  \"C:\\w\\a.c\" -o \"C:\\w\\a.o\"",
         "bin\\arm-none-eabi-ld  \"C:\\w\\a.elf\" \"C:\\w\\a.o\""},
        {"spaces stay inside the quotes",
         {"C:\\t\\bin\\", "-O2", "-o", "C:\\My Work\\", "my prog"},
         "bin\\arm-none-eabi-gcc -O2 \"C:\\My Work\\my prog.c\" -o \"C:\\My Work\\my prog.o\"",
         "bin\\arm-none-eabi-ld -o \"C:\\My Work\\my prog.elf\" \"C:\\My Work\\my prog.o\""},
        {"a percent sign is doubled so that cmd.exe keeps it",
         {"C:\\t\\bin\\", "-DP=%PATH%", "-o", "C:\\100%\\", "a"},
         "bin\\arm-none-eabi-gcc -DP=%%PATH%% \"C:\\100%%\\a.c\" -o \"C:\\100%%\\a.o\"",
         "bin\\arm-none-eabi-ld -o \"C:\\100%%\\a.elf\" \"C:\\100%%\\a.o\""},
        {"characters up to U+00FF are their own byte, others '?'",
         {"C:\\t\\bin\\", "", "", "C:\\caf\xC3\xA9\\", "\xE4\xB8\xAD"},
         "bin\\arm-none-eabi-gcc  \"C:\\caf\xE9\\?.c\" -o \"C:\\caf\xE9\\?.o\"",
         "bin\\arm-none-eabi-ld  \"C:\\caf\xE9\\?.elf\" \"C:\\caf\xE9\\?.o\""},
    };
    for (const ComposedCase& c : cases) {
        const std::vector<std::string> lines = Lines(BuildScriptText(c.in, '\\'));
        ASSERT_EQ(lines.size(), 24u) << c.what;
        EXPECT_EQ(lines[2], c.compileLine) << c.what;
        EXPECT_EQ(lines[10], c.linkLine) << c.what;
    }
}

TEST(BuildScriptText, SourceIsAlwaysTheDotCFileOfTheName) {
    // The chosen file may have been blink.cpp: the script still names blink.c.
    const std::vector<std::string> lines = Lines(BuildScriptText({"/t/bin/", "", "", "/w/", "blink"}, '/'));
    EXPECT_EQ(lines[2], "bin/arm-none-eabi-gcc  \"/w/blink.c\" -o \"/w/blink.o\"");
}

struct FolderCase {
    const char* compilerFolder;
    const char* buildFolder;
};

TEST(WriteBuildScript, PlaceFollowsTheBuildFolderRule) {
    const FolderCase cases[] = {
        {"C:\\tools\\arm\\bin\\", "C:\\tools\\arm\\"},
        {"tools\\", "tools\\"},
        {"tools", "tools\\"},
        {"C:\\x\\", "C:\\"},
    };
    for (const FolderCase& c : cases) {
        EXPECT_EQ(BuildFolderOf(c.compilerFolder, '\\'), c.buildFolder) << c.compilerFolder;
    }
}

TEST(WriteBuildScript, WritesPellvanBatIntoTheParentOfTheToolchainFolder) {
    TempFolder tmp("build");
    std::filesystem::create_directories(tmp.Path() / "arm" / "bin");
    const std::string toolchain = tmp.Folder() + "arm" + kPathSep + "bin" + kPathSep;
    BuildInputs in{toolchain, "-c", "-o", tmp.Folder(), "blink"};

    const BuildScriptPlace place = WriteBuildScript(in);
    EXPECT_EQ(place.buildFolder, tmp.Folder() + "arm" + kPathSep);
    EXPECT_EQ(place.batchName, "Pellvan.bat");
    const auto file = tmp.Path() / "arm" / "Pellvan.bat";
    EXPECT_EQ(ReadFile(file), BuildScriptText(in));

    // A second build replaces the whole file.
    in.sourceName = "other";
    in.compilerOptions = "";
    WriteBuildScript(in);
    const std::string second = ReadFile(file);
    EXPECT_EQ(second, BuildScriptText(in));
    EXPECT_EQ(second.find("blink"), std::string::npos);
}

TEST(WriteBuildScript, AnUnwritableFolderIsNotReported) {
    TempFolder tmp("build");
    // The build folder does not exist: nothing is written and the place is still given.
    const std::string toolchain = tmp.Folder() + "missing" + kPathSep + "bin" + kPathSep;
    const BuildScriptPlace place = WriteBuildScript({toolchain, "", "", tmp.Folder(), "a"});
    EXPECT_EQ(place.Path(), tmp.Folder() + "missing" + kPathSep + "Pellvan.bat");
    EXPECT_FALSE(std::filesystem::exists(place.Path()));
}

}  // namespace
}  // namespace tarnwick

/*
 * Checks the text of the batch file that compiles and links one C source, and where that file is
 * put. BuildScriptText composes the script from a BuildInputs and a path separator, and the first
 * tests compare it byte for byte, by line and by composed command. WriteBuildScript then stores
 * that same text in the build folder, or in a fallback folder when the first cannot take it.
 * EncodedBuildScript covers text that must fit a console code page, replacing folders by short
 * names where needed. The last test splits a composed link line back into arguments to prove its
 * quoting.
 */
#include "toolchain/build_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "common/text.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempFolder;

// The option strings of the worked example (the linker's is the one the toolchain of
// that time accepted).
constexpr const char* kExampleCompilerOptions =
    "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O0 -fPIC -I.";
// The trailing -o matters: the script adds no -o of its own to the link line, it only puts the
// .elf path straight after these options.
constexpr const char* kExampleLinkerOptions = "-nostartfiles -T arm-gcc-link.ld -o";

// The source name carries no extension, since the script appends .c, .o and .elf itself, and both
// folders end in a separator.
BuildInputs ExampleInputs() {
    return {"C:\\tools\\arm\\bin\\", kExampleCompilerOptions, kExampleLinkerOptions, "C:\\work\\", "blink"};
}

// Splits at CR LF only, so a lone LF would stay inside a line and fail the comparisons. A final CR
// LF adds no extra entry: "a\r\n\r\n" gives "a" and one empty line. Text after the last CR LF is
// kept as a line of its own.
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
        "bin\\arm-none-eabi-ld --emit-relocs -nostartfiles -T arm-gcc-link.ld -o \"C:\\work\\blink.elf\" "
        "\"C:\\work\\blink.o\"";
    // The lengths guard the expected strings themselves, so a slip in typing them is caught before
    // the whole script is compared.
    ASSERT_EQ(line3.size(), 169u);
    ASSERT_EQ(line11.size(), 108u);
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
    EXPECT_EQ(text.size(), 654u);
    // The script starts directly with its first command: a byte order mark in front would become
    // part of that command for cmd.exe.
    EXPECT_EQ(text.substr(0, 16), std::string("\x40\x45\x43\x48\x4F\x20\x4F\x46\x46\x0D\x0A\x0D\x0A\x62\x69\x6E"));
    EXPECT_TRUE(text.ends_with("pause\r\n\r\n"));
}

TEST(BuildScriptText, TwentyFourLinesWithTheBlankOnesWhereTheyBelong) {
    const std::vector<std::string> lines = Lines(BuildScriptText(ExampleInputs(), '\\'));
    ASSERT_EQ(lines.size(), 24u);
    // Line numbers here count from 1, hence the n - 1 when indexing.
    const std::vector<std::size_t> blank = {2, 4, 10, 12, 13, 18, 20, 22, 24};
    for (std::size_t n = 1; n <= 24; ++n) {
        const bool shouldBeBlank = std::find(blank.begin(), blank.end(), n) != blank.end();
        EXPECT_EQ(lines[n - 1].empty(), shouldBeBlank) << "line " << n;
    }
    // Only entries 3 and 11, the compile and link lines, depend on the inputs. The lengths add up
    // to 606, and 24 line ends of two bytes bring that to the 654 of the test above.
    const std::size_t lengths[] = {9, 0, 169, 0, 88, 5, 4, 6, 54, 0, 108, 0, 0, 83, 5, 4, 5, 0, 51, 0, 10, 0, 5, 0};
    for (std::size_t n = 0; n < 24; ++n) EXPECT_EQ(lines[n].size(), lengths[n]) << "line " << n + 1;
}

struct ComposedCase {
    const char* what;
    BuildInputs in;
    std::string compileLine;
    std::string linkLine;
};

TEST(BuildScriptText, ComposedLines) {
    // Doubling matters because cmd.exe expands %PATH% inside a batch file but turns %% into a
    // single percent sign, so -DP=%%PATH%% reaches the compiler as -DP=%PATH%. In the last case
    // the two UTF-8 bytes C3 A9 become the one byte E9, while a character of three bytes becomes a
    // single question mark, not three.
    const ComposedCase cases[] = {
        {"empty options give two spaces",
         {"C:\\t\\bin\\", "", "", "C:\\w\\", "a"},
         "bin\\arm-none-eabi-gcc  \"C:\\w\\a.c\" -o \"C:\\w\\a.o\"",
         "bin\\arm-none-eabi-ld --emit-relocs  \"C:\\w\\a.elf\" \"C:\\w\\a.o\""},
        {"spaces stay inside the quotes",
         {"C:\\t\\bin\\", "-O2", "-o", "C:\\My Work\\", "my prog"},
         "bin\\arm-none-eabi-gcc -O2 \"C:\\My Work\\my prog.c\" -o \"C:\\My Work\\my prog.o\"",
         "bin\\arm-none-eabi-ld --emit-relocs -o \"C:\\My Work\\my prog.elf\" \"C:\\My Work\\my prog.o\""},
        {"a percent sign is doubled so that cmd.exe keeps it",
         {"C:\\t\\bin\\", "-DP=%PATH%", "-o", "C:\\100%\\", "a"},
         "bin\\arm-none-eabi-gcc -DP=%%PATH%% \"C:\\100%%\\a.c\" -o \"C:\\100%%\\a.o\"",
         "bin\\arm-none-eabi-ld --emit-relocs -o \"C:\\100%%\\a.elf\" \"C:\\100%%\\a.o\""},
        {"characters up to U+00FF are their own byte, others '?'",
         {"C:\\t\\bin\\", "", "", "C:\\caf\xC3\xA9\\", "\xE4\xB8\xAD"},
         "bin\\arm-none-eabi-gcc  \"C:\\caf\xE9\\?.c\" -o \"C:\\caf\xE9\\?.o\"",
         "bin\\arm-none-eabi-ld --emit-relocs  \"C:\\caf\xE9\\?.elf\" \"C:\\caf\xE9\\?.o\""},
    };
    for (const ComposedCase& c : cases) {
        const std::vector<std::string> lines = Lines(BuildScriptText(c.in, '\\'));
        // Stops before the fixed indexes 2 and 10 are used, and shows that no combination of
        // inputs adds or drops a line.
        ASSERT_EQ(lines.size(), 24u) << c.what;
        EXPECT_EQ(lines[2], c.compileLine) << c.what;
        EXPECT_EQ(lines[10], c.linkLine) << c.what;
    }
}

TEST(BuildScriptText, SourceIsAlwaysTheDotCFileOfTheName) {
    // The chosen file may have been blink.cpp: the script still names blink.c.
    const std::vector<std::string> lines = Lines(BuildScriptText({"/t/bin/", "", "", "/w/", "blink"}, '/'));
    // The separator argument also shapes the program path, giving bin/ here, while the source
    // folder is used just as passed in.
    EXPECT_EQ(lines[2], "bin/arm-none-eabi-gcc  \"/w/blink.c\" -o \"/w/blink.o\"");
}

struct FolderCase {
    const char* compilerFolder;
    const char* buildFolder;
};

TEST(WriteBuildScript, PlaceFollowsTheBuildFolderRule) {
    // The build folder is the parent of the toolchain folder, so "C:\tools\arm\bin\" loses "bin\".
    // A single relative name has no parent and stands for itself, gaining a trailing separator if
    // it lacks one. Directly below a drive the result is the root, "C:\".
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
    // The parent folder "arm" has to exist, because the script is written there and not into
    // "bin".
    std::filesystem::create_directories(tmp.Path() / "arm" / "bin");
    const std::string toolchain = tmp.Folder() + "arm" + kPathSep + "bin" + kPathSep;
    BuildInputs in{toolchain, "-c", "-o", tmp.Folder(), "blink"};

    const BuildScriptPlace place = *WriteBuildScript(in, "");
    EXPECT_EQ(place.buildFolder, tmp.Folder() + "arm" + kPathSep);
    EXPECT_EQ(place.batchName, "Pellvan.bat");
    const auto file = tmp.Path() / "arm" / "Pellvan.bat";
    EXPECT_EQ(ReadFile(file), BuildScriptText(in));

    // A second build replaces the whole file.
    in.sourceName = "other";
    // Dropping "-c" makes the second script two bytes shorter while the new name is as long as the
    // old one. A write that did not truncate the file would leave a tail behind and fail the
    // comparison.
    in.compilerOptions = "";
    ASSERT_TRUE(WriteBuildScript(in, ""));
    const std::string second = ReadFile(file);
    EXPECT_EQ(second, BuildScriptText(in));
    EXPECT_EQ(second.find("blink"), std::string::npos);
}

TEST(WriteBuildScript, AFolderThatCannotBeWrittenSendsTheFileToTheFallback) {
    TempFolder tmp("build");
    // A build folder that cannot take a file, for every user (root included): it is a file.
    test::WriteFile(tmp.Path() / "arm", "not a folder");
    // The build folder derived from this path is "arm" plus a separator, which is the plain file
    // created above, so creating the script there must fail.
    const std::string toolchain = tmp.Folder() + "arm" + kPathSep + "bin" + kPathSep;
    std::filesystem::create_directories(tmp.Path() / "temp");
    const std::string fallback = tmp.Folder() + "temp" + kPathSep;
    const BuildInputs in{toolchain, "-c", "-o", tmp.Folder(), "blink"};

    const Expected<BuildScriptPlace> place = WriteBuildScript(in, fallback);
    ASSERT_TRUE(place) << place.Error().message;
    EXPECT_EQ(place->buildFolder, tmp.Folder() + "arm" + kPathSep) << "the build still runs in the build folder";
    // Path() joins the folder that really holds the script with its name, whereas buildFolder
    // remains the folder the commands run in. Their relative "bin" paths depend on that.
    EXPECT_EQ(place->Path(), fallback + "Pellvan.bat");
    EXPECT_FALSE(place->InBuildFolder());
    EXPECT_EQ(ReadFile(fallback + "Pellvan.bat"), BuildScriptText(in));

    // With nowhere else to go the error names the place: nothing is left to run.
    const Expected<BuildScriptPlace> nowhere = WriteBuildScript(in, "");
    ASSERT_FALSE(nowhere);
    // The colon and space after the path lead into the reason, so the user sees both which file
    // failed and why.
    EXPECT_NE(nowhere.Error().message.find(tmp.Folder() + "arm" + kPathSep + "Pellvan.bat: "), std::string::npos)
        << nowhere.Error().message;
    // The failed attempts must not replace or alter what stands in the way.
    EXPECT_EQ(ReadFile(tmp.Path() / "arm"), "not a folder");
}

// A console code page stand-in: ASCII and the Latin-1 letters, nothing above.
BatchTextCoding Latin1Console(std::map<std::string, std::string> shortNames) {
    return {[](std::string_view utf8) -> std::optional<std::string> {
                for (char32_t c : DecodeUtf8(utf8))
                    if (c > 0xFF) return std::nullopt;
                return Latin1FromUtf8(utf8);
            },
            [shortNames](const std::string& folder) {
                const auto it = shortNames.find(folder);
                return it == shortNames.end() ? std::string() : it->second;
            }};
}

TEST(EncodedBuildScript, ShortFoldersOnlyWhereTheCodePageLacksACharacter) {
    BuildInputs in{"C:\\t\\bin\\", "-c", "-o", "C:\\Users\\J\u00f6rg\\", "blink test"};
    const BatchTextCoding coding = Latin1Console({{"C:\\\u30c6\u30b9\u30c8\\", "C:\\E38366~1\\"}});
    // Held by the code page: written as it is.
    Expected<std::string> text = EncodedBuildScript(in, coding, '\\');
    ASSERT_TRUE(text);
    // The accented letter fits the code page, so no short name is looked for and the text equals
    // the unencoded script.
    EXPECT_EQ(*text, BuildScriptText(in, '\\'));

    // A folder the code page cannot hold: its short name, on both lines.
    in.sourceFolder = "C:\\\u30c6\u30b9\u30c8\\";
    text = EncodedBuildScript(in, coding, '\\');
    ASSERT_TRUE(text) << text.Error().message;
    EXPECT_NE(text->find("\"C:\\E38366~1\\blink test.c\" -o \"C:\\E38366~1\\blink test.o\""), std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"C:\\E38366~1\\blink test.elf\""), std::string::npos);

    // No short name, or a file name that has the character: refused, naming it.
    in.sourceFolder = "C:\\\u65e5\\";
    text = EncodedBuildScript(in, coding, '\\');
    ASSERT_FALSE(text);
    EXPECT_NE(text.Error().message.find("\"\u65e5\""), std::string::npos) << text.Error().message;
    // Back to the folder that has a short name, so that the file name alone causes the refusal:
    // short names stand in for folders only.
    in.sourceFolder = "C:\\\u30c6\u30b9\u30c8\\";
    in.sourceName = "\u30c6";
    text = EncodedBuildScript(in, coding, '\\');
    ASSERT_FALSE(text);
    EXPECT_NE(text.Error().message.find("\"\u30c6\""), std::string::npos);
}

TEST(ComposeLinkLine, TheLinkerScriptFolderIsSearchedBeforeTheOptions) {
    BuildInputs in{"C:\\t\\bin\\", "-c", "-n -T arm-gcc-link.ld -o", "C:\\w\\", "blink"};
    // With no linker script folder set, the line has no -L at all rather than an empty one.
    EXPECT_EQ(ComposeLinkLine(in, '\\'),
              "bin\\arm-none-eabi-ld --emit-relocs -n -T arm-gcc-link.ld -o \"C:\\w\\blink.elf\" \"C:\\w\\blink.o\"");
    // Without its trailing backslash, which would escape the closing quote.
    in.linkerScriptFolder = "C:\\Program Files\\Tarnwick\\";
    const std::string line = ComposeLinkLine(in, '\\');
    EXPECT_EQ(line,
              "bin\\arm-none-eabi-ld --emit-relocs -L \"C:\\Program Files\\Tarnwick\" -n -T arm-gcc-link.ld -o "
              "\"C:\\w\\blink.elf\" "
              "\"C:\\w\\blink.o\"");
    // Splitting by the Windows rules shows what the linker would receive: the folder with its
    // space arrives as one argument, and the options after it are not swallowed by an unclosed
    // quote.
    const std::vector<std::string> args = SplitWindowsCommandLine(line);
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[1], "--emit-relocs");
    EXPECT_EQ(args[2], "-L");
    EXPECT_EQ(args[3], "C:\\Program Files\\Tarnwick");
}

}  // namespace
}  // namespace tarnwick

// merge and join --into PROGRAM.bas with the real GNU Arm toolchain: the program's blocks
// of the built names are replaced where they stand, new ones added, and the program's
// own lines and line ends stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csub/bas_blocks.h"
#include "support.h"

namespace tarnwick {
namespace {

const char* const kSource =
    "void blink(long long *n) { *n = *n * 2; }\n"
    "void fade(long long *n, long long *m) { *n = *n + *m; }\n"
    "void main(long long *n) { blink(n); fade(n, n); }\n";

std::string WithLineEnds(const std::string& lfText, const std::string& lineEnd) {
    std::string out;
    for (char c : lfText) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = nl + 1;
    }
    return lines;
}

// Lines from "CSUB <name>" to the END CSUB after it, as the CSUB file holds them.
std::vector<std::string> BlockLines(const std::string& csubFile, const std::string& name) {
    const std::vector<std::string> lines = Lines(csubFile);
    std::vector<std::string> block;
    for (const std::string& line : lines) {
        if (block.empty() && line.rfind("CSUB " + name, 0) != 0) continue;
        block.push_back(line);
        if (line.rfind("END CSUB", 0) == 0) break;
    }
    return block;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string out;
    for (const std::string& line : lines) out += line + lineEnd;
    return out;
}

struct IntoCase {
    const char* label;
    std::vector<std::string> command;  // before --into
    std::string lineEnd;
    bool programHasBlock;                      // the program holds an older block of the first name (in upper case)
    const char* csubFile;                      // what the build writes beside the source
    std::vector<const char*> replaced, added;  // block names as the build writes them
};

void PrintTo(const IntoCase& c, std::ostream* os) { *os << c.label; }

class Into : public ::testing::TestWithParam<IntoCase> {};

// The program around the block: code and a comment of the user's, a block the build does
// not make, and a last line without a line end.
const std::string kHead = "' lights\nDim n% = 3\n' the old one:\n";
const std::string kOldBlock = "CSUB %s INTEGER\n  00000000\n  DEADBEEF\nEND CSUB\n";
const std::string kTail = "\nCSUB KEEP\n  00000000 12345678\nEND CSUB ' mine\nBLINK n%\nEnd";

TEST_P(Into, ReplacesTheBlocksOfTheBuiltNamesAddsTheOthersAndKeepsEveryOtherByte) {
    const IntoCase& c = GetParam();
    test::TempFolder dir("into");
    test::WriteFile(dir.Path() / "leds.c", kSource);
    std::string oldBlock = kOldBlock;
    const std::string first = c.replaced.empty() ? c.added.front() : c.replaced.front();
    std::string upper;
    for (char ch : first) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    oldBlock.replace(oldBlock.find("%s"), 2, upper);  // MMBasic names are the same in any case
    const std::string head = WithLineEnds(kHead, c.lineEnd);
    const std::string tail = WithLineEnds(kTail, c.lineEnd);
    const std::string program = head + (c.programHasBlock ? WithLineEnds(oldBlock, c.lineEnd) : "") + tail;
    test::WriteFile(dir.Path() / "prog.bas", program);

    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"--into", "prog.bas"});
    const test::CliRun run = test::RunTarnwick(dir.Path(), args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // The CSUB file is written as ever, and the program's blocks are its blocks.
    const std::string csub = test::ReadFile(dir.Path() / c.csubFile);
    ASSERT_FALSE(csub.empty());
    const std::string now = test::ReadFile(dir.Path() / "prog.bas");
    std::string summary;
    for (const char* name : c.replaced)
        summary += std::string(summary.empty() ? "" : ", ") + "replaced CSUB " + name + " (4 \u2192 " +
                   std::to_string(BlockLines(csub, name).size()) + " lines)";
    for (const char* name : c.added) summary += std::string(summary.empty() ? "" : ", ") + "added CSUB " + name;
    EXPECT_NE(run.out.find("\n" + summary + "\n"), std::string::npos) << run.out;

    const std::vector<CsubBlock> blocks = ParseCsubBlocks(now);
    for (const auto* names : {&c.replaced, &c.added})
        for (const char* name : *names)
            EXPECT_EQ(SelectBlock(blocks, name).words, SelectBlock(ParseCsubBlocks(csub), name).words) << name;
    EXPECT_EQ(SelectBlock(blocks, "KEEP").words, (std::vector<std::uint32_t>{0, 0x12345678}));

    // Byte for byte: the head, the replaced block (the program's own CSUB line with its
    // parameter types and its END CSUB line, the new words between them) in the program's
    // line ends, the tail, and only then what was added.
    ASSERT_EQ(now.substr(0, head.size()), head);
    std::size_t at = head.size();
    if (c.programHasBlock) {
        const std::vector<std::string> built = BlockLines(csub, c.replaced.front());
        ASSERT_GE(built.size(), 2u);
        const std::string block = "CSUB " + upper + " INTEGER" + c.lineEnd +
                                  Joined({built.begin() + 1, built.end() - 1}, c.lineEnd) + "END CSUB" + c.lineEnd;
        ASSERT_EQ(now.substr(at, block.size()), block);
        at += block.size();
    }
    ASSERT_EQ(now.substr(at, tail.size()), tail);
    const std::string added = now.substr(at + tail.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == '\n') {
            ASSERT_EQ(i > 0 && now[i - 1] == '\r', c.lineEnd == "\r\n") << "line end at byte " << i;
        }
    }
    for (const char* name : c.added) EXPECT_NE(added.find("CSUB " + std::string(name)), std::string::npos) << added;
    EXPECT_EQ(added.find("'File "), std::string::npos) << "the CSUB file's header is no part of the program";
}

const IntoCase kIntoCases[] = {
    {"join CRLF", {"join", "leds.c"}, "\r\n", true, "leds_CSub.bas", {"blink"}, {"fade"}},
    {"join LF", {"join", "leds.c"}, "\n", true, "leds_CSub.bas", {"blink"}, {"fade"}},
    {"merge LF", {"merge", "leds.c", "--name", "leds"}, "\n", true, "leds_CSub.bas", {"leds"}, {}},
    {"merge CRLF into a program without it",
     {"merge", "leds.c", "--name", "Leds"},
     "\r\n",
     false,
     "leds_CSub.bas",
     {},
     {"Leds"}},
};

INSTANTIATE_TEST_SUITE_P(Build, Into, ::testing::ValuesIn(kIntoCases),
                         [](const ::testing::TestParamInfo<IntoCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A program whose blocks cannot be told apart safely is refused before anything is built,
// naming the line, and is left as it was.
TEST(IntoRefuses, AProgramWithMalformedBlocksBeforeBuilding) {
    struct Case {
        const char* label;
        const char* program;
        const char* message;
    };
    const Case cases[] = {
        {"CSUB without END CSUB", "x = 1\r\nCSUB blink\r\n  00000000\r\n", "line 2: CSUB blink has no END CSUB"},
        {"two blocks of one name", "CSUB fade\n 0\nEND CSUB\n\nCSUB FADE\n 0\nEND CSUB\n",
         "line 5: a second CSUB FADE (CSUB fade is at line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempFolder dir("into");
        test::WriteFile(dir.Path() / "leds.c", kSource);
        test::WriteFile(dir.Path() / "prog.bas", c.program);
        for (const char* command : {"merge", "join"}) {
            const test::CliRun run = test::RunTarnwick(dir.Path(), {command, "leds.c", "--into", "prog.bas"});
            EXPECT_EQ(run.exitCode, 1) << command << ": " << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << command << ": " << run.err;
            EXPECT_EQ(test::ReadFile(dir.Path() / "prog.bas"), c.program) << command;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "leds.elf")) << "nothing was built";
    }
}

// The CSUB file itself, or a file that is no program, is a mistake of the command line.
TEST(IntoRefuses, WhatIsNoProgram) {
    test::TempFolder dir("into");
    test::WriteFile(dir.Path() / "leds.c", kSource);
    test::WriteFile(dir.Path() / "leds_CSub.bas", "CSUB blink\r\n 0\r\nEND CSUB\r\n");
    test::WriteFile(dir.Path() / "notes.txt", "x\n");
    for (const char* into : {"leds_CSub.bas", "notes.txt", "missing.bas"}) {
        const test::CliRun run = test::RunTarnwick(dir.Path(), {"join", "leds.c", "--into", into});
        EXPECT_EQ(run.exitCode, 2) << into << ": " << run.err;
        EXPECT_NE(run.err.find(into), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "leds.elf"));
}

}  // namespace
}  // namespace tarnwick

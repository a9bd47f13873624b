#include "csub/program_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "csub/bas_blocks.h"

namespace tarnwick {
namespace {

// A JOIN file as the conversion writes it: CR LF, a header line, each block's call format
// on its CSUB line.
const std::string kJoinFile =
    "'File leds_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n"
    "\r\n"
    "CSUB BLINK' Call Format for SUB is \"  BLINK INTEGER \"\r\n"
    "    00000000\r\n"
    "    0A000001 0A000002 \r\n"
    "    'helper\r\n"
    "    0A000003 \r\n"
    "END CSUB \r\n"
    "\r\n"
    "CSUB FADE\r\n"
    "    00000000\r\n"
    "    0B000001 \r\n"
    "END CSUB \r\n"
    "\r\n"
    "\r\n";

// A MERGE file: main's call format on the line above the block, no line end after END CSUB.
const std::string kMergeFile =
    "'File fade_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n"
    "' Call Format for SUB is \"  FADE FLOAT \"\r\n"
    "CSUB FADE\r\n"
    "    00000001\r\n"
    "    0C000001 0C000002 \r\n"
    "\r\n"
    "END CSUB";

std::string WithLineEnds(const std::string& lfText, const std::string& lineEnd) {
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

// A program of the user's: code around an older BLINK (named in another case), a comment
// of theirs above it, trailing blanks, and a last line without a line end.
const std::string kProgramLf =
    "' my program\n"
    "Dim n% = 3\n"
    "' blink it\n"
    "csub blink INTEGER   \n"
    "  00000000\n"
    "  DEADBEEF\n"
    "end csub ' old one\n"
    "\n"
    "BLINK n%   ' call it\n"
    "End";

// Every line end of `text` is `lineEnd`, and none of its CRs stands alone.
bool LineEndsAre(const std::string& text, const std::string& lineEnd) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (lineEnd == "\r\n") != (i > 0 && text[i - 1] == '\r')) return false;
        if (text[i] == '\r' && (lineEnd != "\r\n" || i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
    return true;
}

std::vector<std::uint32_t> WordsOf(const std::string& text, const std::string& name) {
    return SelectBlock(ParseCsubBlocks(text), name).words;
}

const CsubBlockSpan& SpanOf(const std::vector<CsubBlockSpan>& spans, const std::string& name) {
    for (const CsubBlockSpan& s : spans)
        if (s.name == name) return s;
    throw std::runtime_error("no block " + name);
}

class IntoProgram : public ::testing::TestWithParam<std::string> {};

// One block replaced, one added: the program's bytes outside the replaced block stay,
// the new block's words arrive, and every line end is the program's.
TEST_P(IntoProgram, ReplacesTheBlockOfTheSameNameAddsTheOtherAndKeepsEverythingElse) {
    const std::string& lineEnd = GetParam();
    const std::string program = WithLineEnds(kProgramLf, lineEnd);
    const ProgramWithBlocks result = PutCsubBlocksIntoProgram(program, kJoinFile);

    const CsubBlockSpan old = LocateCsubBlocks(program).front();
    const std::vector<CsubBlockSpan> now = LocateCsubBlocks(result.text);
    ASSERT_EQ(now.size(), 2u);
    const CsubBlockSpan& blink = SpanOf(now, "blink");  // the program's own CSUB line
    const CsubBlockSpan& fade = SpanOf(now, "FADE");
    EXPECT_EQ(result.text.substr(0, blink.begin), program.substr(0, old.begin));
    // The program's last line had no line end: the added block starts on a line of its own.
    const std::string after = program.substr(old.end);
    EXPECT_EQ(result.text.substr(blink.end, after.size()), after);
    EXPECT_EQ(result.text.substr(blink.end + after.size(), 2 * lineEnd.size()), lineEnd + lineEnd);
    EXPECT_LT(blink.end + after.size(), fade.begin);
    EXPECT_TRUE(LineEndsAre(result.text, lineEnd)) << result.text;

    EXPECT_EQ(WordsOf(result.text, "BLINK"), WordsOf(kJoinFile, "BLINK"));
    EXPECT_EQ(WordsOf(result.text, "FADE"), WordsOf(kJoinFile, "FADE"));
    // The program's own CSUB and END CSUB lines stay: the parameter types MMBasic takes
    // from the CSUB line, the name's case, the user's comment.
    const std::string csubLine = "csub blink INTEGER   " + lineEnd, endLine = "end csub ' old one" + lineEnd;
    EXPECT_EQ(result.text.substr(blink.begin, csubLine.size()), csubLine);
    EXPECT_EQ(result.text.substr(blink.end - endLine.size(), endLine.size()), endLine);
    EXPECT_EQ(result.text.find("'File leds_CSub.bas"), std::string::npos) << "the CSUB file's header stays out";

    ASSERT_EQ(result.changes.size(), 2u);
    EXPECT_EQ(result.changes[0].oldLines, old.lineCount);
    EXPECT_EQ(result.changes[0].newLines, blink.lineCount);
    EXPECT_EQ(result.changes[1].oldLines, 0);
    EXPECT_EQ(DescribeCsubBlockChanges(result.changes), "replaced CSUB BLINK (" + std::to_string(old.lineCount) +
                                                            " \u2192 " + std::to_string(blink.lineCount) +
                                                            " lines), added CSUB FADE");
}

// Putting the same blocks in again changes nothing: the program does not grow with
// every save.
TEST_P(IntoProgram, PuttingTheSameBlocksInAgainChangesNothing) {
    const std::string program = WithLineEnds(kProgramLf, GetParam());
    const std::string once = PutCsubBlocksIntoProgram(program, kJoinFile).text;
    const ProgramWithBlocks twice = PutCsubBlocksIntoProgram(once, kJoinFile);
    EXPECT_EQ(twice.text, once);
    for (const CsubBlockChange& c : twice.changes) EXPECT_EQ(c.oldLines, c.newLines) << c.name;
}

// A MERGE block added brings its call-format comment, which MERGE writes above it; a
// MERGE block replaced in the middle of a program keeps what follows it on the next line.
TEST_P(IntoProgram, AMergeBlockComesWithItsCallFormatAndItsLastLineEndsWhereTheOldOneDid) {
    const std::string& lineEnd = GetParam();
    const std::string program = WithLineEnds("x = 1\ncsub fade\n  00000000\nend csub\nPRINT x\n", lineEnd);
    const ProgramWithBlocks replaced = PutCsubBlocksIntoProgram(program, kMergeFile);
    const CsubBlockSpan fade = LocateCsubBlocks(replaced.text).front();
    EXPECT_EQ(replaced.text.substr(fade.end), WithLineEnds("PRINT x\n", lineEnd));
    EXPECT_EQ(WordsOf(replaced.text, "FADE"), WordsOf(kMergeFile, "FADE"));
    // A block on the program's last line, without a line end, gets none either.
    const std::string last = WithLineEnds("x = 1\ncsub fade\n  00000000\nend csub", lineEnd);
    const std::string lastReplaced = PutCsubBlocksIntoProgram(last, kMergeFile).text;
    EXPECT_EQ(lastReplaced,
              WithLineEnds("x = 1\ncsub fade\n    00000001\n    0C000001 0C000002 \n\nend csub", lineEnd));

    const ProgramWithBlocks added = PutCsubBlocksIntoProgram(WithLineEnds("x = 1\n", lineEnd), kMergeFile);
    const CsubBlock& block = ParseCsubBlocks(added.text).front();
    EXPECT_TRUE(block.hasCallFormat);
    EXPECT_EQ(block.callFormatTypes, "FLOAT");
    EXPECT_TRUE(LineEndsAre(added.text, lineEnd)) << added.text;
    EXPECT_EQ(DescribeCsubBlockChanges(added.changes), "added CSUB FADE");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, IntoProgram, ::testing::Values("\n", "\r\n"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "\n" ? std::string("LF") : std::string("CRLF");
                         });

struct MalformedCase {
    const char* label;
    const char* program;
    const char* where;  // the line the message names
    const char* what;
};

// What would make a replacement guess: each is refused with the line.
TEST(IntoProgramRefuses, MalformedBlocksNamingTheLine) {
    const MalformedCase cases[] = {
        {"no END CSUB at the end", "x = 1\nCSUB BLINK\n  00000000\n", "line 2: ", "CSUB BLINK has no END CSUB"},
        {"no END CSUB before the next block", "CSUB A\n  0\nCSUB B\n  0\nEND CSUB\n",
         "line 1: ", "CSUB A has no END CSUB before the CSUB B of line 3"},
        {"two blocks of one name, in other cases", "CSUB blink\n 0\nEND CSUB\nCSUB BLINK\n 0\nEND CSUB\n",
         "line 4: ", "a second CSUB BLINK (CSUB blink is at line 1)"},
        {"END CSUB outside a block", "x = 1\nEND CSUB\n", "line 2: ", "END CSUB without a CSUB above it"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            PutCsubBlocksIntoProgram(c.program, kJoinFile);
            ADD_FAILURE() << "taken";
        } catch (const CsubSourceError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
            EXPECT_NE(message.find(c.what), std::string::npos) << message;
        }
    }
}

TEST(IntoProgramRefuses, ACsubFileWithoutBlocks) {
    EXPECT_THROW(PutCsubBlocksIntoProgram("x = 1\n", "'File x_CSub.bas\r\n\r\n"), CsubSourceError);
}

}  // namespace
}  // namespace tarnwick

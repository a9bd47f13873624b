// A build's CSUB file put into the user's program on disk: replaced whole, or left as it was.
#include "csub/program_into.h"

#include <gtest/gtest.h>

#include "support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The call BLINK 3 stands before the block, and the CSUB line has a parameter type that the block
// in kCsub lacks, so a test can tell which of the two CSUB lines was kept.
const std::string kProgram =
    "' lights\r\nBLINK 3\r\nEnd\r\nCSUB BLINK INTEGER\r\n    00000000\r\n    4770BF00\r\nEND CSUB\r\n";
const std::string kCsub =
    "'File blink_CSub.bas Written now \r\n\r\nCSUB BLINK\r\n    00000000\r\n    47704770\r\n"
    "END CSUB\r\nCSUB FADE\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n";

TEST(ProgramInto, TheBlocksReplaceTheirOlderVersionsAndTheRestStays) {
    TempFolder dir("program-into");
    WriteFile(dir.Path() / "prog.bas", kProgram);
    WriteFile(dir.Path() / "blink_CSub.bas", kCsub);
    const IntoOutcome outcome = PutBuildIntoProgram(dir.File("prog.bas"), dir.File("blink_CSub.bas"));
    EXPECT_TRUE(outcome.changed);
    // Both counts take in the CSUB and END CSUB lines: CSUB, offset, one code word, END CSUB make
    // 4 before and 4 after.
    EXPECT_EQ(outcome.line, "replaced CSUB BLINK (4 → 4 lines), added CSUB FADE");
    EXPECT_EQ(outcome.warning, "");
    const std::string now = ReadFile(dir.Path() / "prog.bas");
    // Searching for "CSUB BLINK" skips the plain call BLINK 3, so the compared text is all that
    // stood before the block.
    EXPECT_EQ(now.substr(0, now.find("CSUB BLINK")), "' lights\r\nBLINK 3\r\nEnd\r\n");
    // INTEGER comes from the program's own CSUB line and 47704770 from the build, so this one
    // search proves that the two were joined.
    EXPECT_NE(now.find("CSUB BLINK INTEGER\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n"), std::string::npos) << now;
    EXPECT_NE(now.find("CSUB FADE"), std::string::npos) << now;
}

// A failure is reported in the outcome, not thrown: changed is false and the line names the
// program, even where the CSUB file is at fault. The three cases are a CSUB file that does not
// exist, a program with an unfinished block and a CSUB file with one.
TEST(ProgramInto, NothingChangesWhenItCannot) {
    TempFolder dir("program-into-not");
    WriteFile(dir.Path() / "prog.bas", kProgram);
    WriteFile(dir.Path() / "broken.bas", "CSUB A\r\n    00000000\r\n");  // no END CSUB
    WriteFile(dir.Path() / "blink_CSub.bas", kCsub);
    const struct {
        std::string program, csub, said;
    } cases[] = {
        {"prog.bas", "absent_CSub.bas", "prog.bas was not changed: "},
        {"broken.bas", "blink_CSub.bas", "broken.bas was not changed: "},
        {"prog.bas", "broken.bas", "prog.bas was not changed: "},
    };
    for (const auto& c : cases) {
        // Read anew for each case, because two of them use prog.bas and each must be compared with
        // what it started from.
        const std::string before = ReadFile(dir.Path() / c.program);
        const IntoOutcome outcome = PutBuildIntoProgram(dir.File(c.program), dir.File(c.csub));
        EXPECT_FALSE(outcome.changed) << c.program << " " << c.csub;
        EXPECT_NE(outcome.line.find(c.said), std::string::npos) << outcome.line;
        EXPECT_EQ(ReadFile(dir.Path() / c.program), before);
    }
}

TEST(ProgramInto, MoreBlocksThanMMBasicLoadsAreWarnedOf) {
    TempFolder dir("program-into-many");
    std::string csub;
    // The names F0 to F20 differ because two blocks of one name would be refused before anything
    // is counted.
    for (int i = 0; i < 21; ++i)
        csub += "CSUB F" + std::to_string(i) + "\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n";
    WriteFile(dir.Path() / "prog.bas", "PRINT 1\r\n");
    WriteFile(dir.Path() / "many_CSub.bas", csub);
    const IntoOutcome outcome = PutBuildIntoProgram(dir.File("prog.bas"), dir.File("many_CSub.bas"));
    // Too many blocks only warn: the program is still written, with all 21 in it.
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.warning, "warning: prog.bas holds 21 CSUB blocks; MMBasic loads at most 20 in one program");
}

}  // namespace
}  // namespace tarnwick

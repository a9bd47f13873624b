// Messages that lead somewhere: a mistyped option gets the nearest one, as a mistyped
// command does; convert of a file that is no ELF file names it, and of a source says how
// it is built.
#include <gtest/gtest.h>

#include "support.h"

namespace tarnwick::test {
namespace {

TEST(Messages, AMistypedOptionGetsTheNearestOne) {
    TempFolder dir("typo");
    WriteFile(dir.Path() / "add.c", "void main(long long *a) { *a = 1; }\n");
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"merge", "add.c", "--nme", "ADD"},
         "tarnwick: '--nme' is not an option of 'tarnwick merge'; did you mean '--name'? ('tarnwick help merge' "
         "lists its options)\n"},
        {{"send", "add.c", "--prot", "/dev/null"},
         "'--prot' is not an option of 'tarnwick send'; did you mean '--port'?"},
        {{"join", "add.c", "--bord=picomite"}, "'--bord' is not an option of 'tarnwick join'; did you mean '--board'?"},
        {{"new", "x", "--borad", "cmm2"}, "did you mean '--board'?"},
        // Nothing near: no guess.
        {{"merge", "add.c", "--zzzzzzzz"},
         "tarnwick: '--zzzzzzzz' is not an option of 'tarnwick merge' ('tarnwick "
         "help merge' lists its options)\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTarnwick(dir.Path(), c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[2];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("were not expected"), std::string::npos) << run.err;
    }
    // A word that is no option is still CLI11's to tell.
    const CliRun extra = RunTarnwick(dir.Path(), {"convert", "a.elf", "b.elf", "--join"});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_NE(extra.err.find("b.elf"), std::string::npos) << extra.err;
}

TEST(Messages, ConvertOfASourceSaysHowItIsBuilt) {
    TempFolder dir("convert-source");
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {{"rev.c", "C"}, {"rev.s", "assembler"}, {"rev.S", "assembler"}};
    for (const auto& c : cases) {
        WriteFile(dir.Path() / c.file, "void main(long long *a) { *a = 1; }\n");
        const auto before = SnapshotFiles(dir.Path());
        const CliRun run = RunTarnwick(dir.Path(), {"convert", c.file, "--join"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, std::string("tarnwick: ") + c.file + " is a " + c.kind +
                               " source, not a linked ELF file: 'tarnwick merge " + c.file +
                               "' builds it into one CSUB, 'tarnwick join " + c.file + "' into one per function\n");
        EXPECT_EQ(SnapshotFiles(dir.Path()), before);
    }
}

}  // namespace
}  // namespace tarnwick::test

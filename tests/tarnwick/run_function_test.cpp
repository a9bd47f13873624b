// tarnwick run of a C source without main: --name runs one of its functions, built into a
// block of its own as JOIN builds it; without --name the refusal says so.
#include <gtest/gtest.h>

#include "support.h"

namespace tarnwick::test {
namespace {

constexpr const char* kHelpers =
    "static long long helper(long long v) { return v * v; }\n"
    "void twice(long long *a) { *a *= 2; }\n"
    "void square(long long *a) { *a = helper(*a); }\n";

TEST(RunFunction, OneFunctionOfAFileWithoutMain) {
    TempFolder dir("run-function");
    WriteFile(dir.Path() / "helpers.c", kHelpers);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } cases[] = {
        // square calls a helper: the block carries it.
        {{"run", "helpers.c", "--name", "square", "--board", "picomite", "7"}, 0, "argument 1 INTEGER: 49", ""},
        {{"run", "helpers.c", "--name", "twice", "21"}, 0, "argument 1 INTEGER: 42", ""},
        {{"run", "helpers.c", "5"},
         1,
         "",
         "note: helpers.c has no main; 'tarnwick run helpers.c --name FUNCTION [ARG...]' runs one of its functions "
         "(helper, twice, square)\n"},
        {{"run", "helpers.c", "--name", "cube", "5"},
         2,
         "",
         "tarnwick: --name cube: helpers.c defines no function of that name (helper, twice, square)\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTarnwick(dir.Path(), c.args);
        SCOPED_TRACE(c.args[2]);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        if (!c.err.empty()) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
    }
}

// where on a JOIN block names its function and source line as it does for MERGE, also for
// a block linked on its own with what it calls (other branch targets than the ELF file's).
TEST(RunFunction, WhereNamesTheFunctionAndLineOfAJoinBlock) {
    TempFolder dir("where-join");
    WriteFile(dir.Path() / "helpers.c", kHelpers);
    const CliRun built =
        RunTarnwick(dir.Path(), {"join", "helpers.c", "--board", "picomite", "--compiler-options",
                                 "-c -mcpu=cortex-m0plus -mthumb -mfloat-abi=soft -g -O0 -fPIE -ffunction-sections"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const struct {
        const char* block;
        const char* line;
    } cases[] = {{"twice", "helpers.c:2"}, {"square", "helpers.c:3"}};
    for (const auto& c : cases) {
        const CliRun where =
            RunTarnwick(dir.Path(), {"where", "10000006", "helpers_CSub.bas", "--name", c.block, "--base", "10000000"});
        EXPECT_EQ(where.exitCode, 0) << where.err;
        EXPECT_NE(where.out.find(std::string("0x10000006 is ") + c.block + " + 0x2 in CSUB " + c.block),
                  std::string::npos)
            << where.out;
        EXPECT_NE(where.out.find(c.line), std::string::npos) << where.out << where.err;
        EXPECT_EQ(where.err.find("does not hold"), std::string::npos) << where.err;
    }
}

}  // namespace
}  // namespace tarnwick::test

// The tarnwick command: messages, exit codes, and never converting a stale ELF file.
#include <gtest/gtest.h>

#include <set>

#include "support.h"

namespace tarnwick::test {
namespace {

TEST(Cli, VersionAndUsage) {
    const TempFolder tmp("cli-usage");
    const fs::path& folder = tmp.Path();
    const CliRun version = RunTarnwick(folder, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("tarnwick 1."), std::string::npos);

    const std::vector<std::string> badUsage[] = {{},
                                                 {"convert"},
                                                 {"convert", "x.elf"},
                                                 {"convert", "x.elf", "--join", "--merge", "N"},
                                                 {"frobnicate"},
                                                 {"merge"},
                                                 {"merge", "absent.c"}};
    for (const auto& args : badUsage)
        EXPECT_EQ(RunTarnwick(folder, args).exitCode, 2) << ::testing::PrintToString(args);

    // "help" alone lists the commands; with one, it is that command's --help.
    const CliRun help = RunTarnwick(folder, {"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Subcommands:\n  convert"), std::string::npos) << help.out;
    const CliRun mergeHelp = RunTarnwick(folder, {"help", "merge"});
    EXPECT_EQ(mergeHelp.exitCode, 0);
    EXPECT_EQ(mergeHelp.out, RunTarnwick(folder, {"merge", "--help"}).out);
    EXPECT_NE(mergeHelp.out.find("Usage: tarnwick merge [OPTIONS] [SOURCE]"), std::string::npos) << mergeHelp.out;
}

// A command named first is set up alone: each one listed by --help must still be there
// when it is named, with its own help.
TEST(Cli, EveryListedCommandAnswersWhenNamedFirst) {
    const TempFolder tmp("cli-commands");
    const CliRun help = RunTarnwick(tmp.Path(), {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::size_t list = help.out.find("Subcommands:\n");
    ASSERT_NE(list, std::string::npos) << help.out;
    std::vector<std::string> names;
    for (std::size_t at = help.out.find('\n', list) + 1; at < help.out.size() && help.out.compare(at, 2, "  ") == 0;
         at = help.out.find('\n', at) + 1) {
        const std::size_t end = help.out.find(' ', at + 2);
        names.push_back(help.out.substr(at + 2, end - at - 2));
    }
    EXPECT_GE(names.size(), 9u) << help.out;
    for (const std::string& name : names) {
        const CliRun run = RunTarnwick(tmp.Path(), {name, "--help"});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_NE(run.out.find(" " + name + " "), std::string::npos) << name << ": " << run.out;
        EXPECT_EQ(run.out.find("Subcommands:\n  convert"), std::string::npos) << name << ": " << run.out;
    }
}

TEST(Cli, ConvertOfAMissingElfShowsBothMessagesAndFails) {
    const TempFolder tmp("cli-missing");
    const fs::path& folder = tmp.Path();
    const CliRun run = RunTarnwick(folder, {"convert", "absent.elf", "--join"});
    EXPECT_EQ(run.exitCode, 1);
    // The tool's two messages, then which file and why, then what became of the .bas file.
    EXPECT_EQ(run.err,
              "File Could Not Be Opened, Re-Load another File!!\n"
              "File Could Not Be Opened, Does it Exist!!\n" +
                  (folder / "absent.elf").string() + ": No such file or directory\n" +
                  (folder / "absent_CSub.bas").string() +
                  " was not written because of the errors above; there was none before\n");
    EXPECT_FALSE(fs::exists(folder / "absent_CSub.bas"));
}

TEST(Cli, ConvertOfANonElfFileFailsAndWritesNothing) {
    const TempFolder tmp("cli-not-elf");
    const fs::path& folder = tmp.Path();
    WriteFile(folder / "junk.elf", "this is not an ELF file at all, but it is long enough to hold a header");
    WriteFile(folder / "junk.c", "void main(long long *a)\n");
    const CliRun run = RunTarnwick(folder, {"convert", "junk.elf", "--merge", "JUNK"});
    EXPECT_EQ(run.exitCode, 1);
    // The Windows tool's words, then the command line's line that names the file.
    EXPECT_EQ(run.err, "NOT a ELF File, Re-Load another File!!\n" + (folder / "junk_CSub.bas").string() +
                           " was not written because of the errors above; there was none before\n"
                           "tarnwick: junk.elf is not an ELF file: convert takes a file linked by arm-none-eabi-ld; "
                           "'tarnwick merge' and 'tarnwick join' build one from a C source and convert it\n");
    EXPECT_FALSE(fs::exists(folder / "junk_CSub.bas"));
}

TEST(Cli, FailedCompileStopsWithItsBannerAndLeavesNoOldElf) {
    const TempFolder tmp("cli-compile-error");
    const fs::path& folder = tmp.Path();
    WriteFile(folder / "good.c", "void main(long long *a) { *a = 1; }\n");
    ASSERT_EQ(RunTarnwick(folder, {"merge", "good.c"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(folder / "good.elf"));
    fs::remove(folder / "good_CSub.bas");

    WriteFile(folder / "good.c", "void main(long long *a) { *a = ; }\n");
    const CliRun run = RunTarnwick(folder, {"merge", "good.c"});
    EXPECT_EQ(run.exitCode, 1);
    // The failure's banner follows the compiler's own message on stderr.
    EXPECT_NE(run.err.find("============== ERROR COMPILING =============="), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("LINK"), std::string::npos);
    EXPECT_LT(run.err.find("error"), run.err.find("=== ERROR COMPILING"));  // the compiler's own message
    // The last line: no .bas file, and none was there before.
    EXPECT_TRUE(run.err.ends_with((folder / "good_CSub.bas").string() +
                                  " was not written because of the errors above; there was none before\n"))
        << run.err;
    EXPECT_FALSE(fs::exists(folder / "good.elf"));
    EXPECT_FALSE(fs::exists(folder / "good.o"));
    EXPECT_FALSE(fs::exists(folder / "good_CSub.bas"));
}

TEST(Cli, FailedLinkStopsWithItsBanner) {
    const TempFolder tmp("cli-link-error");
    const fs::path& folder = tmp.Path();
    WriteFile(folder / "calls.c", "void missing(long long *a);\nvoid main(long long *a) { missing(a); }\n");
    const CliRun run = RunTarnwick(folder, {"join", "calls.c"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "============== COMPILE COMPLETED ==============\n");
    EXPECT_NE(run.err.find("============== ERROR LINKING ============\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("undefined reference to `missing'"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder / "calls_CSub.bas"));
    // With an older .bas file there, the last line says it is left as it was.
    WriteFile(folder / "calls_CSub.bas", "old");
    const CliRun again = RunTarnwick(folder, {"join", "calls.c"});
    EXPECT_TRUE(
        again.err.ends_with("calls_CSub.bas was not written because of the errors above; the file already "
                            "there is left as it was\n"))
        << again.err;
    EXPECT_EQ(ReadFile(folder / "calls_CSub.bas"), "old");
}

TEST(Cli, OptionsAreSplitLikeAWindowsCommandLine) {
    // A quoted define with a space must reach the compiler as one argument.
    const TempFolder tmp("cli-options");
    const fs::path& folder = tmp.Path();
    WriteFile(folder / "opt.c", "#define S(x) #x\nvoid main(long long *a) { *a = sizeof(S(GREETING)); }\n");
    const CliRun run = RunTarnwick(folder, {"merge", "opt.c", "--compiler-options",
                                            "-c -mcpu=cortex-m7 -mthumb -O1 -fPIC \"-DGREETING=two words\""});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(folder / "opt_CSub.bas"));
}

// Two builds of one source at the same moment (two save hooks, a watch and a build by
// hand): the second waits for the first, and both succeed with the same CSUB; nothing is
// left beside the source but the build's own three files.
TEST(Cli, TwoBuildsOfOneSourceAtOnceBothSucceed) {
    const TempFolder tmp("cli-together");
    const fs::path& folder = tmp.Path();
    WriteFile(folder / "div.c", ReadFile(fs::path(TARNWICK_SOURCE_DIR) / "examples" / "div.c"));
    const std::string alone = [&] {
        EXPECT_EQ(RunTarnwick(folder, {"merge", "div.c"}).exitCode, 0);
        return ReadFile(folder / "div_CSub.bas").substr(ReadFile(folder / "div_CSub.bas").find("\r\n"));
    }();
    for (int round = 0; round < 20; ++round) {
        RunningProgram first = StartTarnwick(folder, {"merge", "div.c"});
        RunningProgram second = StartTarnwick(folder, {"merge", "div.c"});
        const CliRun a = first.Wait(), b = second.Wait();
        ASSERT_EQ(a.exitCode, 0) << round << "\n" << a.out << a.err;
        ASSERT_EQ(b.exitCode, 0) << round << "\n" << b.out << b.err;
        const std::string bas = ReadFile(folder / "div_CSub.bas");
        EXPECT_EQ(bas.substr(bas.find("\r\n")), alone) << round;  // the same, time stamp aside
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"div.c", "div.o", "div.elf", "div_CSub.bas"}));
}

}  // namespace
}  // namespace tarnwick::test

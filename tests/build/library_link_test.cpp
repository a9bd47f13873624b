// The links that give a CSUB the library code it calls: libgcc asked of the compiler and
// placed after the object, the note on a maths-library routine, and the link of one JOIN
// function with its section first.
#include <gtest/gtest.h>

#include <sstream>

#include "build/block_link.h"
#include "build/direct_build.h"
#include "build/library_helpers.h"
#include "support.h"

namespace tarnwick {
namespace {

// Answers RunCollected with what it was given, and records what was asked.
class ScriptedRunner final : public ProgramRunner {
public:
    // The fields are, as the cases below fill them, whether the program started, its exit status
    // and why it could not start. The default is a clean run with status 0.
    ProgramRun answer{true, 0, ""};
    std::string said, errors;
    // One entry per call from either method, in call order, so a test can tell the steps of a
    // build apart by index.
    std::vector<std::vector<std::string>> asked;

    // Hands back only the status; `said` and `errors` reach a caller through RunCollected alone.
    ProgramRun Run(const std::vector<std::string>& argv, const std::string&) override {
        asked.push_back(argv);
        return answer;
    }
    // Every call gets the same answer, so one runner cannot let the compile succeed and the link
    // fail. Both strings are assigned, which replaces whatever the caller held in them.
    ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string&, std::string& out,
                            std::string& err) override {
        asked.push_back(argv);
        out = said;
        err = errors;
        return answer;
    }
};

// Only the two option strings vary between tests. The folders end in a separator because file
// names are appended to them directly: "/home/me/cmm2/" and "div" give /home/me/cmm2/div.o.
DirectBuild Build(const std::string& compilerOptions, const std::string& linkerOptions) {
    DirectBuild build;
    build.inputs = {"/opt/arm/bin/", compilerOptions, linkerOptions, "/home/me/cmm2/", "div"};
    build.sep = '/';
    build.linkerScriptFolder = "/opt/arm/bin/";
    return build;
}

// The question repeats the compile options because gcc picks among several builds of libgcc by
// options such as -mcpu and -mthumb. Asked without them, it could name a library for another
// instruction set.
TEST(Libgcc, IsAskedOfTheCompilerWithTheCompilerOptions) {
    const DirectBuild build = Build("-c -mcpu=cortex-m7 -mthumb", "-n -T arm-gcc-link.ld -o");
    EXPECT_EQ(LibgccQueryArguments(build), (std::vector<std::string>{"bin/arm-none-eabi-gcc", "-c", "-mcpu=cortex-m7",
                                                                     "-mthumb", "-print-libgcc-file-name"}));
    // Order matters twice here. The linker options end in -o, so the .elf must be the very next
    // argument. And ld takes from an archive only what is already undefined when it reaches it, so
    // libgcc.a in front of div.o would supply nothing.
    EXPECT_EQ(LinkArguments(build, "/opt/arm/lib/gcc/thumb/v7e-m/libgcc.a"),
              (std::vector<std::string>{"bin/arm-none-eabi-ld", "-L", "/opt/arm/bin/", "-n", "-T", "arm-gcc-link.ld",
                                        "-o", "/home/me/cmm2/div.elf", "/home/me/cmm2/div.o",
                                        "/opt/arm/lib/gcc/thumb/v7e-m/libgcc.a"}));
}

TEST(Libgcc, TheCompilersAnswerIsReadOrItsFailureSaid) {
    struct Case {
        const char* what;
        ProgramRun run;
        const char* said;
        const char* errors;
        const char* path;     // expected
        const char* problem;  // a part of the expected problem; "" for none
    } cases[] = {
        {"the library's path, with a line end", {true, 0, ""}, "/opt/arm/lib/libgcc.a\n", "",
         "/opt/arm/lib/libgcc.a", ""},
        {"a Windows path and CR LF", {true, 0, ""}, "C:\\arm\\lib\\libgcc.a\r\n", "", "C:\\arm\\lib\\libgcc.a", ""},
        // gcc prints the bare name when it has no such library
        {"a name without a folder", {true, 0, ""}, "libgcc.a\n", "", "", "has no libgcc for these compiler options"},
        {"an option it rejects", {true, 1, ""}, "", "arm-none-eabi-gcc: error: unrecognized option\nmore\n", "",
         "ended with status 1: arm-none-eabi-gcc: error: unrecognized option"},
        {"no compiler", {false, -1, "No such file or directory"}, "", "", "",
         "cannot start arm-none-eabi-gcc: No such file or directory"},
    };
    for (const Case& c : cases) {
        ScriptedRunner runner;
        runner.answer = c.run;
        runner.said = c.said;
        runner.errors = c.errors;
        // Path and problem exclude each other in these cases: a usable answer leaves the problem
        // empty, and a failure leaves the path empty, even when the compiler ended with status 0
        // and printed a bare name.
        const LibgccLookup found = FindLibgcc(Build("-c", "-o"), runner);
        EXPECT_EQ(found.path, c.path) << c.what;
        // An empty fragment is found in any string, so searching for it would pass whatever the
        // problem said. A case that expects no problem therefore compares for equality.
        if (*c.problem == '\0')
            EXPECT_EQ(found.problem, "") << c.what;
        else
            EXPECT_NE(found.problem.find(c.problem), std::string::npos) << c.what << ": " << found.problem;
    }
}

// Follows the bare-name answer through a whole build: the lookup fails, a warning is printed, and
// the link still runs.
TEST(Libgcc, ALinkWithoutItsLibgccGoesOnWithAWarning) {
    tarnwick::test::TempFolder folder("libgcc");
    DirectBuild build = Build("-c", "-o");
    build.inputs.sourceFolder = folder.Folder();
    // The scripted runner writes no files, so this is the only div.elf there is during the build.
    tarnwick::test::WriteFile(folder.Path() / "div.elf", "old");
    ScriptedRunner runner;
    runner.answer = {true, 0, ""};
    runner.said = "libgcc.a\n";
    std::ostringstream out, err;
    // Starts as a value no lookup would give, so the empty string checked below shows that
    // RunDirectBuild wrote to it.
    std::string libgcc = "unset";
    RunDirectBuild(build, runner, out, err, &libgcc);
    EXPECT_EQ(libgcc, "");
    EXPECT_NE(err.str().find("warning: linking without libgcc: arm-none-eabi-gcc has no libgcc"), std::string::npos)
        << err.str();
    ASSERT_EQ(runner.asked.size(), 3u);  // compile, the question, the link
    // With no library the argument must be left out altogether; an empty string in its place would
    // become the last argument and fail here.
    EXPECT_EQ(runner.asked[2].back(), folder.Folder() + "div.o");  // nothing after the object
}

TEST(Libm, ARoutineNamedUndefinedGetsANote) {
    struct Case {
        const char* errors;
        std::vector<std::string> routines;
    } cases[] = {
        // ld's quotes, two routines, one of them twice
        {"div.c:(.text.main+0x16): undefined reference to `sin'\n"
         "div.c:(.text.main+0x28): undefined reference to `sqrtf'\n"
         "div.c:(.text.main+0x30): undefined reference to `sin'\n",
         {"sin", "sqrtf"}},
        // the typographic quotes of a UTF-8 locale
        {"undefined reference to \xE2\x80\x98pow\xE2\x80\x99\n", {"pow"}},
        // a name that is no maths routine, and one that only begins like one
        {"undefined reference to `printf'\nundefined reference to `sinus'\n", {}},
        {"", {}},
    };
    // Routines come back in order of first appearance and once each: sin, sqrtf, sin gives {sin,
    // sqrtf}.
    for (const Case& c : cases) EXPECT_EQ(LibmRoutinesIn(c.errors), c.routines) << c.errors;

    // One name takes the singular wording, several take the plural with "and" before the last.
    // rfind with position 0 matches at the start only, so the note must begin with this text.
    const std::string one = LibmNote({"sin"});
    EXPECT_EQ(one.rfind("note: sin is a routine of the maths library (libm), which is not linked into a CSUB", 0), 0u)
        << one;
    EXPECT_NE(LibmNote({"sin", "cos", "pow"}).find("note: sin, cos and pow are routines of the maths library"),
              std::string::npos);
}

// With -ffunction-sections gcc puts each function in a section of its own, such as .text.scaled.
// The block link depends on that, since it picks out one function by its section name.
TEST(BlockLink, FunctionSectionsAreSeenInTheCompilerOptions) {
    EXPECT_TRUE(GivesFunctionsSections("-c -ffunction-sections -O0"));
    EXPECT_FALSE(GivesFunctionsSections("-c -O0"));
    EXPECT_FALSE(GivesFunctionsSections("-ffunction-sections -fno-function-sections"));  // the last one counts
    EXPECT_TRUE(GivesFunctionsSections("-fno-function-sections -ffunction-sections"));
}

// The script may be joined to -T or be the next argument. The joined form needs care, because
// -Ttext and -Tbss begin in the same way but set section addresses.
TEST(BlockLink, TheLinkerScriptOptionIsFoundInEachForm) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        std::optional<std::string> script;
    } cases[] = {
        {{"-n", "-T", "arm-gcc-link.ld", "-o"}, "arm-gcc-link.ld"},
        {{"-Tmy.ld"}, "my.ld"},
        {{"--script=my.ld"}, "my.ld"},
        {{"--script", "my.ld"}, "my.ld"},
        {{"-T", "a.ld", "-T", "b.ld"}, "b.ld"},           // the last one counts
        {{"-Ttext=0x100", "-Tbss", "0x200"}, std::nullopt},  // section addresses, no script
        {{"-n", "-o"}, std::nullopt},
        {{"-T"}, std::nullopt},                              // nothing after it
    };
    for (const Case& c : cases) EXPECT_EQ(LinkerScriptOption(c.args), c.script) << ::testing::PrintToString(c.args);
}

TEST(BlockLink, TheFunctionsSectionGoesFirstInTheTextOutputSection) {
    struct Case {
        const char* what;
        const char* script;
        std::optional<std::string> expected;
    } cases[] = {
        {"the bundled form", "SECTIONS\n{\n  .text : {\n    *(.text .text.*)\n  }\n}\n",
         "SECTIONS\n{\n  .text : {\n    KEEP(*(.text.scaled))  /* the block's function first */\n"
         "    *(.text .text.*)\n  }\n}\n"},
        {"an address and the brace on its own line", "SECTIONS { .text 0x0 :\n{ *(.text*) } }",
         "SECTIONS { .text 0x0 :\n{\n    KEEP(*(.text.scaled))  /* the block's function first */ *(.text*) } }"},
        {"a .text in a comment is passed over", "/* .text : { */ SECTIONS { .text : { *(.text) } }",
         "/* .text : { */ SECTIONS { .text : {\n    KEEP(*(.text.scaled))  /* the block's function first */ "
         "*(.text) } }"},
        {"no .text output section", "SECTIONS { .code : { *(.text) } }", std::nullopt},
    };
    // The whole script is compared, so any change outside the inserted line fails too.
    for (const Case& c : cases) EXPECT_EQ(PutFunctionFirst(c.script, "scaled"), c.expected) << c.what;
}

TEST(BlockLink, TheBlockLinkReplacesTheScriptAndKeepsTheRest) {
    const DirectBuild build = Build("-c -ffunction-sections", "-n -T arm-gcc-link.ld -o");
    // The new script takes the place of arm-gcc-link.ld where it stood, and the trailing -o now
    // takes the block's .elf. --entry makes scaled the root from which --gc-sections decides what
    // to keep, so functions it does not reach drop out.
    EXPECT_EQ(BlockLinkArguments(build, "/lib/libgcc.a", "scaled", "/tmp/s/block1.ld", "/tmp/s/block1.elf"),
              (std::vector<std::string>{"bin/arm-none-eabi-ld", "--gc-sections", "--entry=scaled", "-L",
                                        "/opt/arm/bin/", "-n", "-T", "/tmp/s/block1.ld", "-o", "/tmp/s/block1.elf",
                                        "/home/me/cmm2/div.o", "/lib/libgcc.a"}));
}

}  // namespace
}  // namespace tarnwick

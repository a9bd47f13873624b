// The links that give a CSUB the library code it calls: libgcc and the C library asked of
// the compiler and placed after the object (with tarnwick's own routines for ARMv6-M in
// front), the notes on a maths-library routine and on system calls, and the link of one
// JOIN function with its section first.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "support.h"
#include "toolchain/block_link.h"
#include "toolchain/direct_build.h"
#include "toolchain/library_helpers.h"

namespace tarnwick {
namespace {

// Answers RunCollected with what it was given, and records what was asked.
class ScriptedRunner final : public ProgramRunner {
public:
    // The default describes a program that started and ended with status 0, so a test changes it
    // only to show a failure.
    ProgramRun answer{true, 0, ""};
    // RunCollected hands these over as standard output and standard error; Run passes neither on.
    std::string said, errors;
    // Both methods append to this one list, so its size and order cover each start, whichever way
    // it was made.
    std::vector<std::vector<std::string>> asked;

    ProgramRun Run(const std::vector<std::string>& argv, const std::string&) override {
        asked.push_back(argv);
        return answer;
    }
    ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string&, std::string& out,
                            std::string& err) override {
        asked.push_back(argv);
        out = said;
        err = errors;
        return answer;
    }
};

// Only the option strings differ between the tests. The expected argument lists rest on the fixed
// values below: div.o and div.elf are formed from the source folder and the name, and the linker
// script folder turns up as the argument of -L.
DirectBuild Build(const std::string& compilerOptions, const std::string& linkerOptions) {
    DirectBuild build;
    // In order: the toolchain's bin folder, compiler options, linker options, source folder, and
    // source name without its extension.
    build.inputs = {"/opt/arm/bin/", compilerOptions, linkerOptions, "/home/me/cmm2/", "div"};
    build.sep = '/';
    build.linkerScriptFolder = "/opt/arm/bin/";
    return build;
}

TEST(Libgcc, IsAskedOfTheCompilerWithTheCompilerOptions) {
    const DirectBuild build = Build("-c -mcpu=cortex-m7 -mthumb", "-n -T arm-gcc-link.ld -o");
    // gcc keeps several builds of libgcc and picks one by processor and instruction set options.
    // Asked without them it would name its default build, whose code need not suit the object.
    EXPECT_EQ(LibgccQueryArguments(build), (std::vector<std::string>{"bin/arm-none-eabi-gcc", "-c", "-mcpu=cortex-m7",
                                                                     "-mthumb", "-print-libgcc-file-name"}));
    // The relocations are kept for the conversion; the libraries form one group after the object.
    EXPECT_EQ(LinkArguments(build, {"", "/opt/arm/lib/gcc/thumb/v7e-m/libgcc.a", "/opt/arm/lib/thumb/v7e-m/libc.a"}),
              (std::vector<std::string>{"bin/arm-none-eabi-ld", "-L", "/opt/arm/bin/", "--emit-relocs", "-n", "-T",
                                        "arm-gcc-link.ld", "-o", "/home/me/cmm2/div.elf", "/home/me/cmm2/div.o",
                                        "--start-group", "/opt/arm/lib/gcc/thumb/v7e-m/libgcc.a",
                                        "/opt/arm/lib/thumb/v7e-m/libc.a", "--end-group"}));
    EXPECT_EQ(LinkArguments(build).back(), "/home/me/cmm2/div.o") << "no library, no group";
}

TEST(Libc, IsAskedOfTheCompilerAndItsAbsenceSaid) {
    ScriptedRunner runner;
    // gcc ends its answer with a line end, which must be cut off because the path becomes a linker
    // argument as it stands.
    runner.said = "/opt/arm/lib/thumb/v6-m/nofp/libc.a\n";
    const LibgccLookup found = FindLibc(Build("-c -mcpu=cortex-m0plus", "-o"), runner);
    EXPECT_EQ(found.path, "/opt/arm/lib/thumb/v6-m/nofp/libc.a");
    ASSERT_EQ(runner.asked.size(), 1u);
    EXPECT_EQ(runner.asked[0].back(), "-print-file-name=libc.a");
    // gcc repeats the name unchanged when it finds no such file and still ends with status 0, so
    // only the lack of a folder in the answer shows that the library is absent.
    runner.said = "libc.a\n";  // no newlib for these options
    EXPECT_NE(FindLibc(Build("-c", "-o"), runner).problem.find("has no C library (libc.a, newlib)"), std::string::npos);
}

// Tarnwick's division routines go first only where libgcc's cannot run in a CSUB, and only
// when the archive is there.
TEST(RuntimeArchive, ReplacesLibgccsRoutinesOnArmv6mOnly) {
    tarnwick::test::TempFolder folder("runtime");
    // The signature that opens an ar archive is content enough: the choice asks only whether the
    // file is there, and this test links nothing.
    tarnwick::test::WriteFile(folder.Path() / kArmv6mRuntimeArchive, "!<arch>\n");
    const std::string archive = folder.Folder() + kArmv6mRuntimeArchive;
    EXPECT_EQ(RuntimeArchiveFor("/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/v6-m/nofp/libgcc.a", folder.Folder(), '/'),
              archive);
    // A v8-m.base folder selects the archive just as v6-m does, and it is recognised between
    // backslashes although the separator passed is a slash.
    EXPECT_EQ(RuntimeArchiveFor("C:\\arm\\lib\\gcc\\thumb\\v8-m.base\\nofp\\libgcc.a", folder.Folder(), '/'), archive);
    EXPECT_EQ(RuntimeArchiveFor("/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/v7e-m+dp/hard/libgcc.a", folder.Folder(), '/'),
              "");
    // With no folder to look in, even a v6-m path yields no archive.
    EXPECT_EQ(RuntimeArchiveFor("/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/v6-m/nofp/libgcc.a", "", '/'), "");
    // With the file gone, a v6-m path that would have selected it gives an empty string, so the
    // linker is not handed an archive that does not exist.
    std::filesystem::remove(folder.Path() / kArmv6mRuntimeArchive);
    EXPECT_EQ(RuntimeArchiveFor("/x/thumb/v6-m/nofp/libgcc.a", folder.Folder(), '/'), "");
    const DirectBuild build = Build("-c", "-o");
    // ld takes a routine from the first archive that defines it, so the runtime archive has to
    // stand before libgcc for its versions to be used.
    const std::vector<std::string> link = LinkArguments(build, {"/t/libtarnwick-armv6m.a", "/g/libgcc.a", "/c/libc.a"});
    // Five arguments from the end: three archives and the two group marks around them.
    EXPECT_EQ(std::vector<std::string>(link.end() - 5, link.end()),
              (std::vector<std::string>{"--start-group", "/t/libtarnwick-armv6m.a", "/g/libgcc.a", "/c/libc.a",
                                        "--end-group"}));
}

TEST(Libgcc, TheCompilersAnswerIsReadOrItsFailureSaid) {
    struct Case {
        const char* what;
        // Whether the program started, its exit status, and the reason when it could not start;
        // the status means nothing in that last case.
        ProgramRun run;
        const char* said;
        const char* errors;
        const char* path;     // expected
        const char* problem;  // a part of the expected problem; "" for none
    } cases[] = {
        {"the library's path, with a line end",
         {true, 0, ""},
         "/opt/arm/lib/libgcc.a\n",
         "",
         "/opt/arm/lib/libgcc.a",
         ""},
        {"a Windows path and CR LF", {true, 0, ""}, "C:\\arm\\lib\\libgcc.a\r\n", "", "C:\\arm\\lib\\libgcc.a", ""},
        // gcc prints the bare name when it has no such library
        {"a name without a folder", {true, 0, ""}, "libgcc.a\n", "", "", "has no libgcc for these compiler options"},
        {"an option it rejects",
         {true, 1, ""},
         "",
         "arm-none-eabi-gcc: error: unrecognized option\nmore\n",
         "",
         "ended with status 1: arm-none-eabi-gcc: error: unrecognized option"},
        {"no compiler",
         {false, -1, "No such file or directory"},
         "",
         "",
         "",
         "cannot start arm-none-eabi-gcc: No such file or directory"},
    };
    for (const Case& c : cases) {
        ScriptedRunner runner;
        runner.answer = c.run;
        runner.said = c.said;
        runner.errors = c.errors;
        const LibgccLookup found = FindLibgcc(Build("-c", "-o"), runner);
        EXPECT_EQ(found.path, c.path) << c.what;
        // An empty expectation needs a comparison of the whole text: searching for "" succeeds at
        // position 0 of any string, so an unexpected problem would pass unnoticed.
        if (*c.problem == '\0')
            EXPECT_EQ(found.problem, "") << c.what;
        else
            EXPECT_NE(found.problem.find(c.problem), std::string::npos) << c.what << ": " << found.problem;
    }
}

TEST(Libgcc, ALinkWithoutItsLibgccGoesOnWithAWarning) {
    tarnwick::test::TempFolder folder("libgcc");
    DirectBuild build = Build("-c", "-o");
    // The fixed folder from Build need not exist; this test writes a file beside the source, so it
    // needs a real one.
    build.inputs.sourceFolder = folder.Folder();
    tarnwick::test::WriteFile(folder.Path() / "div.elf", "old");
    ScriptedRunner runner;
    runner.answer = {true, 0, ""};
    // One answer serves both library questions. Being a bare name, it means absence for libgcc and
    // the C library alike, while status 0 lets the compile and the link go ahead.
    runner.said = "libgcc.a\n";
    std::ostringstream out, err;
    // Filled beforehand so that Empty() below proves the build cleared the fields; a default
    // object could pass without being touched.
    LinkLibraries libraries{"unset", "unset", "unset"};
    RunDirectBuild(build, runner, out, err, &libraries);
    EXPECT_TRUE(libraries.Empty());
    EXPECT_NE(err.str().find("warning: linking without libgcc: arm-none-eabi-gcc has no libgcc"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("warning: linking without the C library: arm-none-eabi-gcc has no C library"),
              std::string::npos)
        << err.str();
    ASSERT_EQ(runner.asked.size(), 4u);                            // compile, the two questions, the link
    EXPECT_EQ(runner.asked[3].back(), folder.Folder() + "div.o");  // nothing after the object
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
    // Names come back in the order first seen and without repeats: sin, sqrtf, sin gives sin,
    // sqrtf. A name has to match as a whole, which is why sinus does not count as sin.
    for (const Case& c : cases) EXPECT_EQ(LibmRoutinesIn(c.errors), c.routines) << c.errors;

    // printf and malloc need an operating system: their system calls are named, once each.
    EXPECT_EQ(SystemCallsIn("libc_a-sbrkr.o: in function `_sbrk_r':\n(.text+0xc): undefined reference to `_sbrk'\n"
                            "undefined reference to `_write'\nundefined reference to `_sbrk'\n"
                            "undefined reference to `memcpy'\n"),
              (std::vector<std::string>{"_sbrk", "_write"}));
    // rfind with position 0 can match only at the very start, so a result of 0 means the note
    // begins with this text.
    EXPECT_EQ(SystemCallNote({"_sbrk"}).rfind("note: _sbrk is a system call of the C library", 0), 0u);

    const std::string one = LibmNote({"sin"});
    EXPECT_EQ(one.rfind("note: sin is a routine of the maths library (libm), which is not linked into a CSUB", 0), 0u)
        << one;
    // Three names show the joining: a comma between the earlier ones, "and" before the last, and a
    // verb that turns plural.
    EXPECT_NE(LibmNote({"sin", "cos", "pow"}).find("note: sin, cos and pow are routines of the maths library"),
              std::string::npos);
}

// With -ffunction-sections gcc gives each function its own section, such as .text.scaled. The link
// of a single function depends on this, since the linker places and discards whole sections.
TEST(BlockLink, FunctionSectionsAreSeenInTheCompilerOptions) {
    EXPECT_TRUE(GivesFunctionsSections("-c -ffunction-sections -O0"));
    EXPECT_FALSE(GivesFunctionsSections("-c -O0"));
    EXPECT_FALSE(GivesFunctionsSections("-ffunction-sections -fno-function-sections"));  // the last one counts
    EXPECT_TRUE(GivesFunctionsSections("-fno-function-sections -ffunction-sections"));
}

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
        {{"-T", "a.ld", "-T", "b.ld"}, "b.ld"},              // the last one counts
        {{"-Ttext=0x100", "-Tbss", "0x200"}, std::nullopt},  // section addresses, no script
        {{"-n", "-o"}, std::nullopt},
        {{"-T"}, std::nullopt},  // nothing after it
    };
    // The joined form -Tmy.ld begins like -Ttext= and -Tbss, so these section options must be
    // recognised before the rest of the argument is taken for a file name.
    for (const Case& c : cases) EXPECT_EQ(LinkerScriptOption(c.args), c.script) << ::testing::PrintToString(c.args);
}

TEST(BlockLink, TheFunctionsSectionGoesFirstInTheTextOutputSection) {
    struct Case {
        const char* what;
        const char* script;
        // No value when there is no place for the line; an unchanged script would link without
        // putting the function first.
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
    // The line goes directly after the opening brace because ld gives an input section to the
    // first pattern that matches it: after *(.text .text.*) it would come too late. KEEP holds the
    // section through --gc-sections. Whatever followed the brace stays as it was, even on the same
    // line.
    for (const Case& c : cases) EXPECT_EQ(PutFunctionFirst(c.script, "scaled"), c.expected) << c.what;
}

TEST(BlockLink, TheBlockLinkReplacesTheScriptAndKeepsTheRest) {
    const DirectBuild build = Build("-c -ffunction-sections", "-n -T arm-gcc-link.ld -o");
    // The user's -n survives, while the script after -T and the output after -o are exchanged for
    // the block's own. --entry=scaled gives --gc-sections its starting point, so sections that
    // nothing reachable from scaled refers to are dropped. The empty first library leaves no
    // argument behind.
    EXPECT_EQ(BlockLinkArguments(build, {"", "/lib/libgcc.a", "/lib/libc.a"}, "scaled", "/tmp/s/block1.ld",
                                 "/tmp/s/block1.elf"),
              (std::vector<std::string>{"bin/arm-none-eabi-ld", "--gc-sections", "--entry=scaled", "-L",
                                        "/opt/arm/bin/", "--emit-relocs", "-n", "-T", "/tmp/s/block1.ld", "-o",
                                        "/tmp/s/block1.elf", "/home/me/cmm2/div.o", "--start-group", "/lib/libgcc.a",
                                        "/lib/libc.a", "--end-group"}));
}

// Fails every link, naming the function it was asked to link; may be run from several
// threads at once.
class FailingLinks final : public ProgramRunner {
public:
    // Guards entries, the only state that concurrent calls share.
    std::mutex lock;
    std::vector<std::string> entries;  // the --entry= of each link asked for

    ProgramRun Run(const std::vector<std::string>&, const std::string&) override { return {true, 1, ""}; }
    ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string&, std::string&,
                            std::string& err) override {
        // Local to the call, so links running at the same time cannot mix up their names; the 8
        // below is the length of "--entry=".
        std::string entry;
        for (const std::string& a : argv)
            if (a.rfind("--entry=", 0) == 0) entry = a.substr(8);
        {
            const std::lock_guard<std::mutex> held(lock);
            entries.push_back(entry);
        }
        // The function's name goes into the error text so that the test can tell whose result it
        // was given.
        err = "cannot link " + entry + "\n";
        return {true, 1, ""};
    }
    // Tells the caller that it may overlap calls, which is what puts the lock to use.
    bool RunsConcurrently() const override { return true; }
};

TEST(BlockLinks, PreparedLinksRunOnceEachAndGoToTheirOwnFunction) {
    DirectBuild build;
    build.inputs = {"/opt/arm/bin/", "-c -ffunction-sections", "-n -T arm-gcc-link.ld -o", "/w/", "prog"};
    build.sep = '/';
    // The real resources folder, because the block link makes its own script out of
    // arm-gcc-link.ld.
    build.linkerScriptFolder = std::string(TARNWICK_SOURCE_DIR) + "/resources/";
    FailingLinks runner;
    BlockLinks links(build, {}, runner, {});
    const std::vector<std::string> functions = {"alpha", "beta", "gamma", "delta", "epsilon"};
    links.Prepare(functions);
    // Only the number is compared, as concurrent links may be recorded in any order. Reading the
    // list without the lock relies on Prepare having finished its links before it returns.
    EXPECT_EQ(runner.entries.size(), functions.size());
    for (const std::string& f : functions) {
        const LinkedBlock block = links.LinkAlone(f);
        EXPECT_FALSE(block.image.has_value());
        // The whole text is compared: a result filed under another function would show the wrong
        // name, and the line end of the error output must be gone.
        EXPECT_EQ(block.problem, "the linker ended with status 1: cannot link " + f) << f;
    }
    EXPECT_EQ(runner.entries.size(), functions.size()) << "a prepared link is not run again";
    // One not prepared is linked when asked for.
    EXPECT_EQ(links.LinkAlone("zeta").problem, "the linker ended with status 1: cannot link zeta");
    // Five prepared links and the one for zeta make six.
    EXPECT_EQ(runner.entries.size(), functions.size() + 1);
}

}  // namespace
}  // namespace tarnwick

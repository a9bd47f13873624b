// tarnwick watch with the real GNU Arm toolchain, sending to the CMM2 stand-in: a build
// per save (a plain save and an editor's save by rename), a compile error in between
// that the watch survives, a program still running at the next save, and Ctrl-C to end it.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "rig.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Watch, RebuildsOnEachSaveSurvivesACompileErrorAndSendsAndRunsEachGoodBuild) {
    test::TempFolder dir;
    fs::create_directories(dir.Path() / "cmm2");
    fs::create_directories(dir.Path() / "work");
    rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
    rig::StandInOptions boardOptions;
    boardOptions.quiet = 0.2;
    boardOptions.programOutput = "the sum is 5";
    rig::StandIn board(line.B(), dir.Path() / "cmm2", boardOptions);
    const std::string source = dir.Path() / "work/add.c";
    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a + *b; }\n");
    test::WriteFile(dir.Path() / "work/notes.txt", "mine\n");

    const std::string out = dir.Path() / "out.txt";
    rig::Child watch({"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c --port \"$3\" --run", "sh", dir.Path() / "work",
                      test::TarnwickBinary(), line.A()},
                     out, dir.Path() / "err.txt");
    const auto outHas = [&](const std::string& what, int times) {
        return rig::WaitUntil([&] { return Count(test::ReadFile(out), what) >= times; }, 60000);
    };
    // The first build comes at once, is sent and run, and its output shown.
    ASSERT_TRUE(outHas("built add_CSub.bas: ", 1)) << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    ASSERT_TRUE(outHas("sent to " + line.A() + "; RUN typed", 1)) << test::ReadFile(out);
    ASSERT_TRUE(outHas("the sum is 5\r\n", 1)) << test::ReadFile(out);
    const std::string firstBas = test::ReadFile(dir.Path() / "work/add_CSub.bas");

    // A save with a compile error: one status line with the compiler's first error.
    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a + *b }\n");
    ASSERT_TRUE(outHas("build failed: ", 1)) << test::ReadFile(out);
    EXPECT_NE(test::ReadFile(out).find("add.c:1:"), std::string::npos) << test::ReadFile(out);
    EXPECT_NE(test::ReadFile(out).find("error: expected ';'"), std::string::npos) << test::ReadFile(out);

    // An editor's save: a new file written beside it and renamed over it.
    test::WriteFile(dir.Path() / "work/.add.c.swp",
                    "void main(long long *a, long long *b, long long *c) { *c = *a - *b; }\n");
    fs::rename(dir.Path() / "work/.add.c.swp", source);
    ASSERT_TRUE(outHas("built add_CSub.bas: ", 2)) << test::ReadFile(out);
    ASSERT_TRUE(outHas("the sum is 5\r\n", 2)) << test::ReadFile(out);
    EXPECT_NE(test::ReadFile(dir.Path() / "work/add_CSub.bas"), firstBas) << "the new code was converted";
    EXPECT_EQ(Count(test::ReadFile(dir.Path() / "cmm2/events.log"), "ran add_CSub.bas"), 2);

    // Ctrl-C ends the watch as it ends a program.
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
    const std::string all = test::ReadFile(out);
    EXPECT_EQ(Count(all, "built add_CSub.bas: "), 2) << all;
    EXPECT_EQ(Count(all, "build failed: "), 1) << all;
    // Each status line starts a line of its own, also after the board's prompt "> ".
    EXPECT_EQ(all.find("> ["), std::string::npos) << all;
    EXPECT_EQ(test::ReadFile(dir.Path() / "work/notes.txt"), "mine\n");
}

// --into: each build goes into the user's program, and the program (not the CSUB file) is
// what goes to the board and runs there.
TEST(Watch, PutsEachBuildIntoTheProgramAndSendsAndRunsTheProgram) {
    test::TempFolder dir;
    fs::create_directories(dir.Path() / "cmm2");
    fs::create_directories(dir.Path() / "work");
    rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
    rig::StandInOptions boardOptions;
    boardOptions.quiet = 0.2;
    boardOptions.programOutput = "blinked 6";
    rig::StandIn board(line.B(), dir.Path() / "cmm2", boardOptions);
    test::WriteFile(dir.Path() / "work/blink.c", "void main(long long *n) { *n = *n * 2; }\n");
    const std::string head = "' mine\nn% = 3\nBLINK n%\nPRINT \"blinked\"; n%\n";
    const std::string tail = "End\n";
    test::WriteFile(dir.Path() / "work/main.bas", head + "CSUB BLINK\n  00000000\n  DEADBEEF\nEND CSUB\n" + tail);

    const std::string out = dir.Path() / "out.txt";
    rig::Child watch({"sh", "-c", "cd \"$1\" && exec \"$2\" watch blink.c --into main.bas --port \"$3\" --run", "sh",
                      dir.Path() / "work", test::TarnwickBinary(), line.A()},
                     out, dir.Path() / "err.txt");
    const auto outHas = [&](const std::string& what) {
        return rig::WaitUntil([&] { return Count(test::ReadFile(out), what) >= 1; }, 60000);
    };
    ASSERT_TRUE(outHas("replaced CSUB blink (4 \u2192 "))
        << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    ASSERT_TRUE(outHas("sent to " + line.A() + "; RUN typed")) << test::ReadFile(out);
    ASSERT_TRUE(outHas("blinked 6\r\n")) << test::ReadFile(out);
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);

    const std::string program = test::ReadFile(dir.Path() / "work/main.bas");
    EXPECT_EQ(program.substr(0, head.size()), head);
    EXPECT_EQ(program.substr(program.size() - tail.size()), tail);
    EXPECT_EQ(program.find('\r'), std::string::npos) << "the program's line ends stay LF";
    EXPECT_EQ(program.find("DEADBEEF"), std::string::npos);
    const std::string received = test::ReadFile(dir.Path() / "cmm2/main.bas");
    EXPECT_EQ(received, program + std::string(received.size() - std::min(received.size(), program.size()), '\0'));
    const std::string events = test::ReadFile(dir.Path() / "cmm2/events.log");
    EXPECT_EQ(Count(events, "ran main.bas"), 1) << events;
    EXPECT_EQ(Count(events, "_CSub.bas"), 0) << events;
    EXPECT_TRUE(fs::exists(dir.Path() / "work/blink_CSub.bas"));
}

// A program that has not ended when the next save comes (a loop, a wait for a key) would
// leave the board deaf to the next transfer: the watch stops it with Ctrl-C first, also
// when a save with a compile error came in between.
TEST(Watch, StopsAProgramStillRunningBeforeSendingTheNextBuild) {
    test::TempFolder dir;
    fs::create_directories(dir.Path() / "cmm2");
    fs::create_directories(dir.Path() / "work");
    rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
    rig::StandInOptions boardOptions;
    boardOptions.quiet = 0.2;
    boardOptions.endless = true;  // prints "tick N" until Ctrl-C
    rig::StandIn board(line.B(), dir.Path() / "cmm2", boardOptions);
    const std::string source = dir.Path() / "work/add.c";
    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a + *b; }\n");

    const std::string out = dir.Path() / "out.txt";
    rig::Child watch({"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c --port \"$3\" --run", "sh", dir.Path() / "work",
                      test::TarnwickBinary(), line.A()},
                     out, dir.Path() / "err.txt");
    const auto outHas = [&](const std::string& what, int times) {
        return rig::WaitUntil([&] { return Count(test::ReadFile(out), what) >= times; }, 60000);
    };
    ASSERT_TRUE(outHas("sent to " + line.A() + "; RUN typed", 1))
        << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    ASSERT_TRUE(outHas("tick 3\r\n", 1)) << test::ReadFile(out);

    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a - *b }\n");
    ASSERT_TRUE(outHas("build failed: ", 1)) << test::ReadFile(out);
    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a - *b; }\n");
    ASSERT_TRUE(outHas("the program was still running: Ctrl-C typed", 1)) << test::ReadFile(out);
    ASSERT_TRUE(outHas("sent to " + line.A() + "; RUN typed", 2)) << test::ReadFile(out);
    // The stand-in logs the second RUN once it has read it, which may come after our line.
    const auto ranTwice = [&] {
        return Count(test::ReadFile(dir.Path() / "cmm2/events.log"), "ran add_CSub.bas") >= 2;
    };
    EXPECT_TRUE(rig::WaitUntil(ranTwice, 10000)) << test::ReadFile(dir.Path() / "cmm2/events.log");
    const std::string events = test::ReadFile(dir.Path() / "cmm2/events.log");
    EXPECT_EQ(Count(events, "break"), 1) << events;
    EXPECT_EQ(Count(events, "ran add_CSub.bas"), 2) << events;

    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
    EXPECT_EQ(Count(test::ReadFile(out), "not sent"), 0) << test::ReadFile(out);
}

// A PicoMite stand-in whose program faults with PC 0x1001234C and LR 0x10012349: main + 0x8
// and main + 0x4 of a CSUB at 0x10012340 (the stand-in's own CFUNADDR) whose only function
// is main, right after the entry offset word, as work/add.c builds it.
struct FaultingPicoMite {
    test::TempFolder dir;
    std::unique_ptr<rig::PtyPair> line;
    std::unique_ptr<rig::StandIn> board;
    std::string out = dir.Path() / "out.txt", err = dir.Path() / "err.txt";
    FaultingPicoMite() {
        fs::create_directories(dir.Path() / "pico");
        fs::create_directories(dir.Path() / "work");
        line = std::make_unique<rig::PtyPair>(dir.Path() / "tool", dir.Path() / "board");
        rig::StandInOptions options;
        options.quiet = 0.2;
        options.picomite = true;
        options.programFault = "1001234C,10012349";
        board = std::make_unique<rig::StandIn>(line->B(), dir.Path() / "pico", options);
        test::WriteFile(dir.Path() / "work/add.c",
                        "void main(long long *a, long long *b, long long *c)\n{\n    long long x = *a;\n"
                        "    x = x + *b;\n    *c = x;\n}\n");
    }
    // tarnwick watch add.c, run in work/ with these options and the stand-in's port.
    rig::Child Watch(const std::string& options) const {
        return rig::Child({"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c --port \"$3\" " + options, "sh",
                           dir.Path() / "work", test::TarnwickBinary(), line->A()},
                          out, err);
    }
    bool OutHas(const std::string& what) const {
        return rig::WaitUntil([&] { return test::ReadFile(out).find(what) != std::string::npos; }, 60000);
    }
};

// A CSUB built for the CMM2 (no --board) and a PicoMite on the line: one warning before
// the first build. The program faults: the USB console's "PC=... LR=..." line is followed
// by where PC and LR lie in the CSUB just built, from --base.
TEST(Watch, WarnsOfAnotherBoardAndPlacesAFaultInTheCsubSent) {
    FaultingPicoMite pico;
    rig::Child watch = pico.Watch("--run --base 10012340 --compiler-options '-c -mcpu=cortex-m7 -mthumb -g -O0 -fPIC'");
    ASSERT_TRUE(pico.OutHas("PC=1001234C LR=10012349\r\n")) << test::ReadFile(pico.out) << test::ReadFile(pico.err);
    ASSERT_TRUE(pico.OutHas("LR 0x10012349 is main + 0x4 in CSUB add (0x10012340 + 0x8), main at "))
        << test::ReadFile(pico.out);
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);

    const std::string shown = test::ReadFile(pico.out);
    const std::size_t fault = shown.find("PC=1001234C LR=10012349");
    const std::size_t pc = shown.find("PC 0x1001234C is main + 0x8 in CSUB add (0x10012340 + 0xC), main at ");
    ASSERT_NE(pc, std::string::npos) << shown;
    EXPECT_LT(fault, pc) << shown;
    EXPECT_NE(shown.find("add.c:", pc), std::string::npos) << "the source line, from -g: " << shown;
    const std::string warnings = test::ReadFile(pico.err);
    EXPECT_EQ(Count(warnings, "warning: "), 1) << warnings;
    EXPECT_NE(warnings.find("says it is \"PicoMite\" (MM.DEVICE$), the PicoMite (picomite), not the CMM2 (cmm2)"),
              std::string::npos)
        << warnings;
}

// For a PicoMite without --base, each run asks where the CSUB lies (LOAD, PEEK(CFUNADDR),
// RUN), here in the user's program (--into), and the fault line is placed with it.
TEST(Watch, AsksAPicoMiteWhereTheCsubLiesAndPlacesItsFault) {
    FaultingPicoMite pico;
    test::WriteFile(pico.dir.Path() / "work/prog.bas", "ADD 1, 2, 3\n");
    rig::Child watch = pico.Watch("--into prog.bas --run --board picomite");
    ASSERT_TRUE(pico.OutHas("PC 0x1001234C is main + 0x8 in CSUB add (0x10012340 + 0xC)"))
        << test::ReadFile(pico.out) << test::ReadFile(pico.err);
    ASSERT_TRUE(pico.OutHas("LR 0x10012349 is main + 0x4 in CSUB add (0x10012340 + 0x8)")) << test::ReadFile(pico.out);
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
    const std::string shown = test::ReadFile(pico.out);
    EXPECT_NE(shown.find("CSUB add is at 0x10012340 on the board (PEEK(CFUNADDR add))"), std::string::npos) << shown;
    const std::vector<std::string> events = pico.board->Events();
    for (const char* typed : {"cmd LOAD \"prog.bas\"", "cmd PRINT HEX$(PEEK(CFUNADDR add))", "cmd RUN", "ran prog.bas"})
        EXPECT_NE(std::find(events.begin(), events.end(), typed), events.end()) << typed;
}

// --board picks the compiler options of the board, as for merge: the ELF's build
// attributes name the PicoMite's Cortex-M0+ (Tag_CPU_name "6S-M", Tag_CPU_arch 12).
TEST(Watch, BuildsForTheBoardItIsGiven) {
    test::TempFolder dir;
    const std::string source = dir.Path() / "add.c";
    test::WriteFile(source, "void main(long long *a, long long *b, long long *c) { *c = *a + *b; }\n");
    const std::string out = dir.Path() / "out.txt";
    rig::Child watch(
        {"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c --board picomite", "sh", dir.Path(), test::TarnwickBinary()},
        out, dir.Path() / "err.txt");
    ASSERT_TRUE(rig::WaitUntil([&] { return Count(test::ReadFile(out), "built add_CSub.bas: ") >= 1; }, 60000))
        << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    const std::string elf = test::ReadFile(dir.Path() / "add.elf");
    EXPECT_NE(elf.find(std::string("\x05"
                                   "6S-M\0\x06\x0C",
                                   8)),
              std::string::npos)
        << "built for the Cortex-M0+";
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
}

// A checkout or a stash can remove the folder and make it again: the watch says the source
// is gone, waits without busy waiting, and builds it again once it is back, also when the
// folder it was started in is the one replaced.
TEST(Watch, SurvivesItsFolderBeingRemovedAndMadeAgain) {
    test::TempFolder dir;
    const fs::path work = dir.Path() / "work";
    fs::create_directories(work);
    const std::string first = "void main(long long *a) { *a += 1; }\n";
    test::WriteFile(work / "add.c", first);
    const std::string out = dir.Path() / "out.txt";
    rig::Child watch({"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c", "sh", work, test::TarnwickBinary()}, out,
                     dir.Path() / "err.txt");
    const auto outHas = [&](const std::string& what, int times) {
        return rig::WaitUntil([&] { return Count(test::ReadFile(out), what) >= times; }, 60000);
    };
    ASSERT_TRUE(outHas("built add_CSub.bas: ", 1)) << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");

    for (int round = 2; round <= 3; ++round) {
        fs::remove_all(work);
        ASSERT_TRUE(outHas("add.c is gone (removed, or its folder was): waiting for it to come back", round - 1))
            << test::ReadFile(out);
        fs::create_directories(work);
        const std::string code = "void main(long long *a) { *a += " + std::to_string(round) + "; }\n";
        test::WriteFile(work / "add.c", code);
        ASSERT_TRUE(outHas("built add_CSub.bas: ", round))
            << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
        ASSERT_TRUE(rig::WaitUntil([&] { return fs::exists(work / "add_CSub.bas"); }, 10000));
    }
    // A source removed alone is said once, and its return built.
    fs::remove(work / "add.c");
    ASSERT_TRUE(outHas("is gone", 3)) << test::ReadFile(out);
    test::WriteFile(work / "add.c", first);
    ASSERT_TRUE(outHas("built add_CSub.bas: ", 4)) << test::ReadFile(out);
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
    EXPECT_EQ(Count(test::ReadFile(out), "is gone"), 3) << test::ReadFile(out);
}

// A folder can go between the watch's look at it and its watch on it: removed and made
// again many times in a row (a busy checkout), the watch neither ends nor goes deaf.
TEST(Watch, KeepsWatchingThroughAFolderRemovedAndMadeInQuickSuccession) {
    test::TempFolder dir;
    const fs::path work = dir.Path() / "work";
    fs::create_directories(work);
    test::WriteFile(work / "add.c", "void main(long long *a) { *a += 1; }\n");
    const std::string out = dir.Path() / "out.txt";
    rig::Child watch({"sh", "-c", "cd \"$1\" && exec \"$2\" watch add.c", "sh", work, test::TarnwickBinary()}, out,
                     dir.Path() / "err.txt");
    ASSERT_TRUE(rig::WaitUntil([&] { return Count(test::ReadFile(out), "built add_CSub.bas: ") >= 1; }, 60000))
        << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    for (int round = 0; round < 200; ++round) {
        fs::remove_all(work);
        fs::create_directories(work);
        for (int i = 0; i < 50; ++i) test::WriteFile(work / std::to_string(i), "x");
    }
    test::WriteFile(work / "add.c", "void main(long long *a) { *a += 2; }\n");
    ASSERT_TRUE(rig::WaitUntil([&] { return Count(test::ReadFile(out), "built add_CSub.bas: ") >= 2; }, 60000))
        << test::ReadFile(out) << test::ReadFile(dir.Path() / "err.txt");
    EXPECT_EQ(Count(test::ReadFile(out), "The watch has ended"), 0) << test::ReadFile(out);
    ::kill(watch.Pid(), SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT);
}

}  // namespace
}  // namespace tarnwick

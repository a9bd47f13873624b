// tarnwick send --run --monitor from a script (standard input not a terminal) against the
// CMM2 stand-in: what the program printed on standard output, and the end at the prompt
// or at --timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rig.h"
#include "support.h"

namespace tarnwick {
namespace {

struct MonitorCase {
    const char* label;
    rig::StandInOptions board;
    std::vector<std::string> extraArgs;
    int exitCode;
    std::string outFragment;  // what standard output must hold
    std::string outEnd;       // how it must end ("" for no check)
    std::string errFragment;
    const char* sent = "add_CSub.bas";  // what send is given: the CSUB file, or the C source beside it
};

rig::StandInOptions Board(std::string output, double seconds = 0, bool endless = false, bool picomite = false,
                          std::string fault = "", std::string error = "") {
    rig::StandInOptions o;
    o.programFault = std::move(fault);
    o.programError = std::move(error);
    o.quiet = 0.2;  // the receiver's pause after the last block: short, for speed
    o.programOutput = std::move(output);
    o.programSeconds = seconds;
    o.endless = endless;
    o.picomite = picomite;
    return o;
}

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.label; }

class Monitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(Monitor, ShowsWhatTheProgramPrintedAndEndsByItself) {
    const MonitorCase& c = GetParam();
    test::TempFolder dir;
    std::filesystem::create_directories(dir.Path() / "cmm2");
    std::filesystem::create_directories(dir.Path() / "work");
    rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
    rig::StandIn board(line.B(), dir.Path() / "cmm2", c.board);
    test::WriteFile(dir.Path() / "work/add.c", "void main(void) {}\n");
    test::WriteFile(dir.Path() / "work/add_CSub.bas", "CSUB ADD\r\n    00000000\r\nEND CSUB\r\n");

    std::vector<std::string> args = {"send", c.sent, "--port", line.A(), "--run", "--monitor"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    test::CliOptions options;
    options.timeLimit = std::chrono::seconds(60);
    const test::CliRun run = test::RunTarnwick(dir.Path() / "work", args, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label << "\nstdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_NE(run.out.find(c.outFragment), std::string::npos) << c.label << "\nstdout: " << run.out;
    if (!c.outEnd.empty()) {
        EXPECT_TRUE(run.out.size() >= c.outEnd.size() &&
                    run.out.compare(run.out.size() - c.outEnd.size(), c.outEnd.size(), c.outEnd) == 0)
            << c.label << "\nstdout: " << run.out;
    }
    EXPECT_NE(run.err.find(c.errFragment), std::string::npos) << c.label << "\nstderr: " << run.err;
    EXPECT_TRUE(board.WaitForEvent("ran add_CSub.bas", 1000)) << c.label;
}

const MonitorCase kMonitorCases[] = {
    // The CMM2: the program's lines, then the prompt: status 0, the output ends with it.
    {"cmm2",
     Board("hello from the board\nsum 5"),
     {},
     0,
     "RAN add_CSub.bas 128\r\nhello from the board\r\nsum 5\r\n",
     "\r\n> ",
     ""},
    // The same, given the C source: its add_CSub.bas beside it goes, as a user sends after a build.
    {"cmm2 from the source", Board("hello from the board"), {}, 0, "hello from the board\r\n", "\r\n> ", "", "add.c"},
    // A program that takes its time (one and a half seconds of output, pauses between lines).
    {"slow program", Board("one\ntwo\nthree", 1.5), {}, 0, "one\r\ntwo\r\nthree\r\n", "\r\n> ", ""},
    // The PicoMite's ESC [?7h before its prompt does not hide the prompt.
    {"picomite", Board("done", 0, false, true), {}, 0, "done\r\n", "\r\n\x1b[?7h> ", ""},
    // A program that never ends: --timeout gives up with status 1 and says so; what it
    // printed until then is there.
    {"timeout",
     Board("", 0, true),
     {"--timeout", "1.5"},
     1,
     "tick 1\r\n",
     "",
     "no prompt within the --timeout of 1.5 s"},
    // A program MMBasic stopped with an error: its output as it came, status 1, and the
    // error line on stderr for the script, on both boards.
    {"picomite error",
     Board("half", 0, false, true, "", "Divide by zero"),
     {},
     1,
     "half\r\n[12] x = 1 / 0\r\nError : Divide by zero\r\n",
     "\r\n\x1b[?7h> ",
     "Error : Divide by zero\n"},
    {"cmm2 error",
     Board("half", 0, false, false, "", "Divide by zero"),
     {},
     1,
     "half\r\nError in line 12: Divide by zero\r\n",
     "\r\n> ",
     "Error in line 12: Divide by zero\n"},
    // A fault: no prompt comes after it (the board resets), the fault line ends the
    // session with status 1; where the CSUB lies is not known without --base, so no
    // offset is made up.
    {"serial fault, no base",
     Board("before", 0, false, false, "1001236C,10012357"),
     {"--timeout", "30"},
     1,
     "before\r\n*** FAULT PC=1001236C LR=10012357 SP=",
     "",
     "where CSUB ADD (4 bytes) lies on the board is not known"},
    {"usb fault outside the CSUB",
     Board("", 0, false, true, "10000200,10000101"),
     {"--timeout", "30", "--base", "20010000"},
     1,
     "\r\nPC=10000200 LR=10000101",
     "",
     "PC 0x10000200 is not in CSUB ADD (0x20010000 to 0x20010004)"},
    {"fault in the entry word",
     Board("", 0, false, true, "20010000,20010001"),
     {"--timeout", "30", "--base", "0x20010000"},
     1,
     "\r\nPC=20010000 LR=20010001",
     "",
     "LR 0x20010001 is word 0 of CSUB ADD, the entry offset (no code)"},
    // A --timeout longer than the program: the prompt ends it as usual.
    {"timeout not reached", Board("fast"), {"--timeout", "30"}, 0, "fast\r\n", "\r\n> ", ""},
};

INSTANTIATE_TEST_SUITE_P(Board, Monitor, ::testing::ValuesIn(kMonitorCases),
                         [](const ::testing::TestParamInfo<MonitorCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A fault in a CSUB built by the real toolchain with -g: PC and LR are named as function +
// offset with the source line, each on a line of ours right after the board's fault
// line. The CSUB's place on the board is given (--base), or asked at the prompt between
// LOAD and RUN (a PicoMite, no --base).
TEST(MonitorFault, PlacesPcAndLrInTheCsubSent) {
    if (!rig::Have("arm-none-eabi-gcc")) GTEST_SKIP() << "no arm-none-eabi-gcc";
    const struct {
        const char* label;
        std::vector<std::string> args;
        bool asked;
    } cases[] = {
        {"--base given", {"--base", "10012340"}, false},
        {"asked between LOAD and RUN", {"--board", "picomite"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempFolder dir;
        std::filesystem::create_directories(dir.Path() / "cmm2");
        std::filesystem::create_directories(dir.Path() / "work");
        test::WriteFile(dir.Path() / "work/triple.c",
                        "void main(long long *a)\n{\n    long long x = *a;\n    x = x * 3;\n    *a = x + 1;\n}\n");
        const test::CliRun built =
            test::RunTarnwick(dir.Path() / "work", {"merge", "triple.c", "--board", "picomite", "--compiler-options",
                                                    "-c -mcpu=cortex-m0plus -mthumb -g -O0 -fPIE"});
        ASSERT_EQ(built.exitCode, 0) << built.out << built.err;

        // main is the CSUB's only function: its first word follows the entry offset word.
        // The stand-in's CFUNADDR is 0x10012340 too.
        const std::uint32_t base = 0x10012340, main = base + 4;
        char fault[32];
        std::snprintf(fault, sizeof fault, "%08X,%08X", main + 0x8, main + 0x4 + 1);
        rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
        rig::StandInOptions board;
        board.quiet = 0.2;
        board.programFault = fault;
        rig::StandIn standIn(line.B(), dir.Path() / "cmm2", board);
        test::CliOptions options;
        options.timeLimit = std::chrono::seconds(60);
        std::vector<std::string> args = {"send", "triple.c", "--port", line.A(), "--run", "--monitor"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = test::RunTarnwick(dir.Path() / "work", args, options);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::size_t pc =
            run.err.find("tarnwick: PC 0x1001234C is main + 0x8 in CSUB triple (0x10012340 + 0xC), main at ");
        const std::size_t lr =
            run.err.find("tarnwick: LR 0x10012349 is main + 0x4 in CSUB triple (0x10012340 + 0x8), main at ");
        ASSERT_NE(pc, std::string::npos) << run.err;
        ASSERT_NE(lr, std::string::npos) << run.err;
        EXPECT_LT(run.err.find("*** FAULT PC=1001234C LR=10012349"), pc) << run.err;
        EXPECT_NE(run.err.find("triple.c:", pc), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("triple.c:", lr), std::string::npos) << run.err;

        // What was typed: RUN "file" as ever, or LOAD, the question and RUN alone.
        const std::vector<std::string> events = standIn.Events();
        const auto typed = [&](const std::string& command) {
            return std::find(events.begin(), events.end(), "cmd " + command) != events.end();
        };
        EXPECT_EQ(typed("RUN \"triple_CSub.bas\""), !c.asked);
        EXPECT_EQ(typed("LOAD \"triple_CSub.bas\""), c.asked);
        EXPECT_EQ(typed("PRINT HEX$(PEEK(CFUNADDR triple))"), c.asked);
        EXPECT_EQ(typed("RUN"), c.asked);
        EXPECT_NE(std::find(events.begin(), events.end(), "ran triple_CSub.bas"), events.end());
        EXPECT_EQ(run.err.find("CSUB triple is at 0x10012340 on the board") != std::string::npos, c.asked) << run.err;
    }
}

// A board that does not know where the CSUB is (an older firmware without CFUNADDR): a
// note says so, and the program runs all the same.
TEST(MonitorFault, ACsubPlaceTheBoardCannotTellIsANote) {
    test::TempFolder dir;
    std::filesystem::create_directories(dir.Path() / "cmm2");
    std::filesystem::create_directories(dir.Path() / "work");
    test::WriteFile(dir.Path() / "work/x_CSub.bas", "CSUB X\r\n    00000000\r\n    4770BF00\r\nEND CSUB\r\n");
    rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
    rig::StandInOptions board;
    board.quiet = 0.2;
    board.programOutput = "done";
    board.noCfunaddr = true;
    rig::StandIn standIn(line.B(), dir.Path() / "cmm2", board);
    test::CliOptions options;
    options.timeLimit = std::chrono::seconds(60);
    const test::CliRun run = test::RunTarnwick(
        dir.Path() / "work", {"send", "x_CSub.bas", "--port", line.A(), "--run", "--monitor", "--board", "picomite"},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("done"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("note: where CSUB X lies on the board is not known (PEEK(CFUNADDR X) said \""),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(standIn.WaitForEvent("ran x_CSub.bas", 1000));
}

// A program that holds its CSUB blocks goes to the board under its own name and runs
// there: the program, not a CSUB file, is what RUN names.
TEST(MonitorProgram, SendsAProgramUnderItsOwnNameRunsItAndShowsWhatItPrints) {
    const std::string program =
        "' lights\r\nBLINK 3\r\nEnd\r\nCSUB BLINK INTEGER\r\n    00000000\r\n    4770BF00 \r\nEND CSUB\r\n";
    for (const std::string name : {"lights.bas", "Main Loop.BAS"}) {
        SCOPED_TRACE(name);
        test::TempFolder dir;
        std::filesystem::create_directories(dir.Path() / "cmm2");
        std::filesystem::create_directories(dir.Path() / "work");
        rig::PtyPair line(dir.Path() / "tool", dir.Path() / "board");
        rig::StandIn board(line.B(), dir.Path() / "cmm2", Board("blinked 3 times"));
        test::WriteFile(dir.Path() / "work" / name, program);

        test::CliOptions options;
        options.timeLimit = std::chrono::seconds(60);
        const test::CliRun run =
            test::RunTarnwick(dir.Path() / "work", {"send", name, "--port", line.A(), "--run", "--monitor"}, options);
        EXPECT_EQ(run.exitCode, 0) << "stdout: " << run.out << "\nstderr: " << run.err;
        const std::size_t padded = (program.size() + 127) / 128 * 128;
        EXPECT_NE(run.out.find("RAN " + name + " " + std::to_string(padded) + "\r\nblinked 3 times\r\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - 4), "\r\n> ") << run.out;
        EXPECT_EQ(test::ReadFile(dir.Path() / "cmm2" / name), program + std::string(padded - program.size(), '\0'));
        EXPECT_TRUE(board.WaitForEvent("ran " + name, 1000));
    }
}

TEST(MonitorOptions, NeedTheirPartners) {
    test::TempFolder dir("monitor");
    test::WriteFile(dir.Path() / "add_CSub.bas", "x");
    // Each refused before a port is opened.
    const struct {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {{"--monitor"}, "--monitor requires --run"},
        {{"--run", "--timeout", "5"}, "--timeout requires --monitor"},
        {{"--run", "--no-reconnect"}, "--no-reconnect requires --monitor"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"send", "add_CSub.bas", "--port", "./none"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun run = test::RunTarnwick(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tarnwick
